/*
 * Saves and loads a model's state as an uncompressed zip holding a JSON description (state.json)
 * plus .npy members for the lattice's p, the stoma columns, rows and j, and any per-stoma arrays
 * or per-cell maps the leaf has. save_state_file checks that the model's arrays agree in size,
 * builds the text with state_json, pairs each array's header with its little-endian bytes as
 * spans, and hands every member to write_stored_zip. load_state_file reads the file, trying first
 * to read p apart into a spare grid. It checks every description key through Description, which
 * keeps only the first error, then each array's type and shape. Only when all is accepted does it
 * move the new state into the model, random state and extras. Thread-local scratch keeps the file
 * bytes and a spare p grid between loads on one thread.
 */
#include "datafile/state_file.h"

#include <bit>
#include <cmath>
#include <cstring>
#include <limits>
#include <span>
#include <vector>

#include "datafile/c_text.h"
#include "datafile/json_reader.h"
#include "datafile/npy_array.h"
#include "datafile/zip_archive.h"
#include "datafile/zip_array_apart.h"
#include "model/fields.h"
#include "model/leaf_variation.h"
#include "model/run_steps.h"
#include "model/thread/thread_scratch.h"
#include "model/version.h"

namespace ombrisk {

namespace {

// Matched exactly on load; a description naming anything else is refused before any other key is
// read.
constexpr const char* kFormatName = "ombrisk-state";
constexpr const char* kJsonMember = "state.json";
// The loader requires these four array members and state.json in every file; field arrays and maps
// are optional members.
constexpr const char* kPMember = "p.npy";
constexpr const char* kColMember = "stoma_col.npy";
constexpr const char* kRowMember = "stoma_row.npy";
constexpr const char* kJMember = "stoma_j.npy";

// The largest file a state can make: the largest lattice a data file may
// ask for with both maps, the most stomata with every per-stoma array, and
// room for the description.
constexpr std::size_t kMaxStateFileSize =
    static_cast<std::size_t>(kMaxDataFileRows) * 800 * 8 * 3 + kMaxStomata * (24 + 4 * 8) +
    (1 << 20);

// A uniform leaf keeps the first format, byte for byte; a leaf with arrays or
// maps is written as the second, so that a program that would drop them
// refuses the file instead of going on with a different leaf.
constexpr int kUniformLeafFormatVersion = 1;

// The member of a field's per-stoma array ("stoma_Jmax.npy") or per-cell map
// ("kin_map.npy"); empty for a field that cannot vary.
std::string variation_member(const SettableField& f) {
  // The load loop skips a field whose name here is empty, so only by_stoma and by_cell fields ever
  // look for a member.
  if (f.varies == FieldVaries::by_stoma) return "stoma_" + std::string(f.name) + ".npy";
  if (f.varies == FieldVaries::by_cell) return std::string(f.name) + "_map.npy";
  return {};
}

// A double that reads back as itself.
std::string exact_number(double v) {
  // 17 significant digits make any finite double read back to the same bits.
  if (std::isfinite(v)) return c_format("%.17g", v);
  // Infinity and NaN have no JSON number form, so the bit pattern goes out as a quoted "0x" plus
  // 16 lowercase hex digits, the only string form Description::real decodes.
  return c_format("\"0x%016llx\"", static_cast<unsigned long long>(std::bit_cast<std::uint64_t>(v)));
}

// The array's bytes, little-endian: its own memory on a little-endian
// processor, otherwise a swapped copy in `swapped`.
template <typename T>
std::span<const char> little_endian(const std::vector<T>& values, std::vector<char>& swapped) {
  const std::size_t bytes = values.size() * sizeof(T);
  if constexpr (std::endian::native == std::endian::little) {
    return {reinterpret_cast<const char*>(values.data()), bytes};
  } else {
    // The returned span points into `swapped`, so the caller must keep that vector alive and
    // unchanged until the bytes are written.
    swapped.resize(bytes);
    for (std::size_t i = 0; i < values.size(); ++i)
      for (std::size_t b = 0; b < sizeof(T); ++b)
        swapped[i * sizeof(T) + b] = reinterpret_cast<const char*>(&values[i])[sizeof(T) - 1 - b];
    return {swapped.data(), bytes};
  }
}

// A phase's quantities by name, as the description writes them.
std::vector<std::pair<const char*, double>> phase_values(const PhaseEnd& e) {
  // The order must match the slots array in load_state_file, which fills the six values by index;
  // a new quantity needs both places changed.
  return {{"mean_j", e.mean_j}, {"total_j", e.total_j}, {"open_fraction", e.open_fraction},
          {"mean_p", e.mean_p}, {"p_min", e.p_min},     {"p_max", e.p_max}};
}

// Phase names and open_phase go into the text unescaped; save_state_file calls this only after
// plain_phase_name has accepted each of them.
std::string state_json(const ModelState& m, const Random& random, const StateExtras& extras) {
  std::string j = "{\n";
  // The format version depends on this: 1 for a uniform leaf, kStateFormatVersion once any array
  // or map is in use.
  const bool varies = m.variation.stomata_vary() || m.variation.cells_vary();
  j += c_format("  \"format\": \"%s\",\n  \"format_version\": %d,\n", kFormatName,
                varies ? kStateFormatVersion : kUniformLeafFormatVersion);
  j += "  \"version\": \"" + std::string(ombrisk_version()) + "\",\n";
  j += c_format("  \"step\": %d,\n  \"rows\": %d,\n  \"cols\": %d,\n  \"stoma_count\": %d,\n", m.step,
                m.rows, m.cols, m.stomata.stoma_count);
  // Both are written as unsigned 32-bit numbers; the loader takes them back only in 0 to
  // 0xffffffff.
  j += c_format("  \"random_state\": %u,\n  \"seed\": %u,\n", random.random_state, extras.seed);
  j += c_format("  \"view\": {\"width\": %d, \"height\": %d},\n", extras.view.width, extras.view.height);
  j += c_format("  \"run\": {\"steps_run\": %lld, \"diverged_step\": %d, \"phases\": [",
                extras.steps_run, extras.diverged_step);
  for (std::size_t i = 0; i < extras.phases.size(); ++i) {
    const PhaseEnd& e = extras.phases[i];
    // The first phase gets no leading comma, so the list stays valid JSON.
    j += (i ? ", " : "") + c_format("{\"name\": \"%s\", \"step\": %d", e.name.c_str(), e.step);
    for (const auto& [key, value] : phase_values(e)) j += ", \"" + std::string(key) + "\": " + exact_number(value);
    j += "}";
  }
  j += "], \"open_phase\": \"" + extras.open_phase + "\"},\n";
  j += "  \"fields\": {\n";
  const auto fields = model_fields();
  for (std::size_t i = 0; i < fields.size(); ++i) {
    const SettableField& f = fields[i];
    const double v = f.get(m);
    j += "    \"" + std::string(f.name) + "\": " +
         (f.kind == FieldKind::real || f.kind == FieldKind::spread ? exact_number(v) : c_format("%lld", static_cast<long long>(v)));
    // No comma after the last field, since JSON allows none there.
    j += i + 1 < fields.size() ? ",\n" : "\n";
  }
  j += "  },\n";
  j += "  \"target_p\": " + exact_number(m.target_p) + ",\n";
  j += "  \"mean_p\": " + exact_number(m.mean_p) + ",\n";
  j += c_format("  \"timer_interval_ms\": %u,\n  \"display_interval\": %d\n}\n",
                m.display.timer_interval_ms, m.display.display_interval);
  return j;
}

// Reading the description: each getter names the key it refuses.
class Description {
 public:
  // Holds a reference, so `root` must outlive the Description, as it does in load_state_file.
  explicit Description(const JsonValue& root) : root_(root) {}
  const std::string& error() const { return error_; }

  // Once an error is recorded, every getter returns null or a default and leaves the first
  // message. The loader can therefore call many in a row and check error() once. `where` is a path
  // prefix such as "run.", so a message names "run.steps_run".
  const JsonValue* get(const JsonValue& in, const char* key, const std::string& where) {
    if (!error_.empty()) return nullptr;
    const JsonValue* v = in.find(key);
    if (v == nullptr) error_ = "state.json lacks \"" + where + key + "\"";
    return v;
  }

  long long integer(const JsonValue& in, const char* key, long long lo, long long hi,
                    const std::string& where = {}) {
    const JsonValue* v = get(in, key, where);
    // The returned `lo` is only a placeholder; get has already recorded the missing key.
    if (v == nullptr) return lo;
    // For example, with lo 1 and hi 800, "cols": 100.5 or 1000 is refused, and the message gives
    // the range.
    if (v->kind != JsonValue::Kind::number || !v->integral || v->integer < lo || v->integer > hi) {
      error_ = "state.json: \"" + where + key + "\" must be a whole number from " +
               std::to_string(lo) + " to " + std::to_string(hi);
      return lo;
    }
    return v->integer;
  }
  long long integer(const char* key, long long lo, long long hi) { return integer(root_, key, lo, hi); }

  double real(const JsonValue& in, const char* key, const std::string& where = {}) {
    const JsonValue* v = get(in, key, where);
    if (v == nullptr) return 0.0;
    if (v->kind == JsonValue::Kind::number) return v->number;
    std::uint64_t bits = 0;
    // Otherwise only the string exact_number writes is taken: "0x" and exactly 16 lowercase hex
    // digits, 18 characters in all. Uppercase digits or another length are refused.
    if (v->kind == JsonValue::Kind::string && v->text.size() == 18 && v->text.starts_with("0x")) {
      bool hex = true;
      for (std::size_t i = 2; i < 18; ++i) {
        const char c = v->text[i];
        const int d = c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : -1;
        if (d < 0) hex = false;
        // A bad digit still shifts in zero so the loop runs to its end; `hex` then refuses the
        // text.
        bits = bits << 4 | static_cast<std::uint64_t>(d < 0 ? 0 : d);
      }
      if (hex) return std::bit_cast<double>(bits);
    }
    error_ = "state.json: \"" + where + key + "\" must be a number";
    return 0.0;
  }
  double real(const char* key) { return real(root_, key); }

  // Keeps the first error only, like the getters, so the earliest problem is what the user sees.
  void refuse(std::string why) {
    if (error_.empty()) error_ = std::move(why);
  }

 private:
  const JsonValue& root_;
  std::string error_;
};

// Linear search by exact name; when two members share a name, the first one wins.
const ZipMember* member(const std::vector<ZipMember>& members, std::string_view name) {
  for (const ZipMember& m : members)
    if (m.name == name) return &m;
  return nullptr;
}

std::string shape_text(const std::vector<std::size_t>& shape) {
  std::string t = "(";
  for (std::size_t i = 0; i < shape.size(); ++i) t += (i ? ", " : "") + std::to_string(shape[i]);
  // A one-element shape gets Python's tuple comma: {5} gives "(5,)", {3, 4} gives "(3, 4)".
  return t + (shape.size() == 1 ? ",)" : ")");
}

// The array of member `name`, checked for its type and shape.
std::string array_of(const std::vector<ZipMember>& members, const char* name,
                     std::initializer_list<std::string_view> descrs,
                     const std::vector<std::size_t>& shape, NpyArray& array,
                     std::size_t data_apart = 0) {
  const ZipMember* z = member(members, name);
  if (z == nullptr) return std::string("the file lacks ") + name;
  // `data_apart` is passed on to read_npy_array; load_state_file passes the hole's size only for
  // p, and only when the file was read apart.
  if (const std::string e = read_npy_array(z->data, array, data_apart); !e.empty())
    return name + (": " + e);
  bool type_ok = false;
  // Any listed type is accepted, but the message names only the first, the one the writer uses.
  for (std::string_view d : descrs) type_ok = type_ok || array.descr == d;
  if (!type_ok) return name + (" holds " + array.descr + ", not " + std::string(*descrs.begin()));
  if (array.fortran_order) return name + std::string(" is in Fortran order");
  // Compared whole, so a wrong number of dimensions is refused too.
  if (array.shape != shape)
    return name + (" has shape " + shape_text(array.shape) + ", not " + shape_text(shape));
  return {};
}

std::uint64_t little_endian_item(const char* p, std::size_t size) {
  std::uint64_t v = 0;
  // Builds the value from the highest-addressed byte down: size 2 with p[0] = 0x01 and p[1] = 0x02
  // gives 0x0201.
  for (std::size_t b = size; b-- > 0;) v = v << 8 | static_cast<unsigned char>(p[b]);
  return v;
}

void read_doubles(const NpyArray& a, std::vector<double>& out) {
  // One double per 8 bytes of data; array_of has already checked the type and shape.
  out.resize(a.data.size() / 8);
  if constexpr (std::endian::native == std::endian::little) {
    // Guarded because an empty vector's data() may be null, and memcpy wants valid pointers.
    if (!out.empty()) std::memcpy(out.data(), a.data.data(), a.data.size());
  } else {
    for (std::size_t i = 0; i < out.size(); ++i)
      out[i] = std::bit_cast<double>(little_endian_item(a.data.data() + 8 * i, 8));
  }
}

// Whole numbers of either integer width, each checked to lie in [0, limit).
bool read_positions(const NpyArray& a, int limit, std::vector<int>& out) {
  // array_of lets only <i4 and <i8 through, so this is the width of one of those.
  const std::size_t size = npy_item_size(a.descr);
  out.resize(a.data.size() / size);
  if constexpr (std::endian::native == std::endian::little) {
    // On a little-endian host with int-sized items the bytes are copied as they are; every value
    // is then checked, with no early exit.
    if (size == sizeof(int)) {  // as the writer writes them: copied, then checked
      if (!out.empty()) std::memcpy(out.data(), a.data.data(), a.data.size());
      bool inside = true;
      for (const int v : out) inside &= v >= 0 && v < limit;
      return inside;
    }
  }
  for (std::size_t i = 0; i < out.size(); ++i) {
    std::uint64_t bits = little_endian_item(a.data.data() + size * i, size);
    // 4-byte items are sign-extended through int32, so a stored -1 is read as -1 and refused, not
    // as 4294967295. An 8-byte item with its top bit set also turns negative and is refused.
    const long long v = size == 4 ? static_cast<std::int32_t>(static_cast<std::uint32_t>(bits))
                                  : static_cast<long long>(bits);
    // With limit 100 (100 columns), 0 to 99 are accepted and 100 is refused.
    if (v < 0 || v >= limit) return false;
    out[i] = static_cast<int>(v);
  }
  return true;
}

// Only bad_data results carry a detail text, which state_file_error_text shows after the path.
StateFileResult bad(std::string detail) { return {FileError::bad_data, std::move(detail)}; }

// What a load keeps for the next load on the same thread.
struct LoadScratch {
  FileBytes bytes;
  std::vector<double> spare_p;
};

}  // namespace

// A plain name is 1 to 64 ASCII letters, digits or underscores. Save and load both check this, so
// names can go into the JSON with no escaping.
bool plain_phase_name(std::string_view name) {
  if (name.empty() || name.size() > 64) return false;
  for (const char c : name)
    if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_'))
      return false;
  return true;
}

// Other errors carry no detail and get the shared file message.
std::string state_file_error_text(const StateFileResult& r, const std::string& path) {
  if (r.error == FileError::bad_data) return "Error in state file " + path + ": " + r.detail;
  return file_error_text(r.error, path);
}

StateFileResult save_state_file(const ModelState& m, const Random& random,
                                const StateExtras& extras, const std::string& path) {
  const StomaTable& st = m.stomata;
  // A negative stoma count is taken as no stomata.
  const auto n = static_cast<std::size_t>(st.stoma_count < 0 ? 0 : st.stoma_count);
  // Checked before anything is written, so a model whose arrays disagree never yields a file that
  // the loader would refuse.
  if (m.p_current.values.size() != static_cast<std::size_t>(m.rows) * m.cols ||
      st.stoma_col.size() != n || st.stoma_row.size() != n || st.stoma_j.size() != n)
    return bad("the model's arrays do not match its size");
  for (const SettableField& f : model_fields()) {
    const std::vector<double>* a = stoma_parameter_array(m, f.name);
    const PGrid* g = cell_map(m, f.name);
    // An empty array or map means the field is uniform and has no member; a non-empty one must
    // match the stoma count or the lattice.
    if ((a && !a->empty() && a->size() != n) ||
        (g && !g->empty() && (g->rows != m.rows || g->cols != m.cols ||
                              g->values.size() != m.p_current.values.size())))
      return bad("the " + std::string(f.name) + " array does not match the model's size");
  }
  for (const PhaseEnd& e : extras.phases)
    if (!plain_phase_name(e.name)) return bad("a phase name is not a plain word: " + e.name);
  if (!extras.open_phase.empty() && !plain_phase_name(extras.open_phase))
    return bad("a phase name is not a plain word: " + extras.open_phase);
  const std::string json = state_json(m, random, extras);
  const std::string p_head = npy_array_header("<f8", {static_cast<std::size_t>(m.rows), static_cast<std::size_t>(m.cols)});
  const std::string col_head = npy_array_header("<i4", {n});
  const std::string row_head = npy_array_header("<i4", {n});
  const std::string j_head = npy_array_header("<f8", {n});
  // Members hold only spans, so the JSON, the headers and these swapped copies must live until
  // write_stored_zip returns.
  std::vector<char> s1, s2, s3, s4;
  // The stoma columns and rows are written straight from int vectors under an <i4 header, so int
  // must be exactly 4 bytes.
  static_assert(sizeof(int) == 4, "stoma positions are written as int32");
  std::vector<ZipMemberPieces> members = {
      {kJsonMember, {std::span<const char>(json)}},
      {kPMember, {std::span<const char>(p_head), little_endian(m.p_current.values, s1)}},
      {kColMember, {std::span<const char>(col_head), little_endian(st.stoma_col, s2)}},
      {kRowMember, {std::span<const char>(row_head), little_endian(st.stoma_row, s3)}},
      {kJMember, {std::span<const char>(j_head), little_endian(st.stoma_j, s4)}},
  };
  // The arrays and maps in use, after the members every state has. Their
  // names and headers live until the archive is written.
  std::vector<std::string> names, heads;
  std::vector<std::vector<char>> swapped;
  const auto fields = model_fields();
  // Reserved for at most one entry per field, so a push never reallocates and moves strings or
  // buffers that earlier spans point into; a short string's bytes would move with it.
  names.reserve(fields.size());
  heads.reserve(fields.size());
  swapped.reserve(fields.size());
  for (const SettableField& f : fields) {
    const std::vector<double>* values = nullptr;
    std::vector<std::size_t> shape;
    // A field's per-stoma array is taken when present and non-empty; otherwise its cell map, with
    // the map's own rows and cols as the shape.
    if (const std::vector<double>* a = stoma_parameter_array(m, f.name); a && !a->empty()) {
      values = a;
      shape = {n};
    } else if (const PGrid* g = cell_map(m, f.name); g && !g->empty()) {
      values = &g->values;
      shape = {static_cast<std::size_t>(g->rows), static_cast<std::size_t>(g->cols)};
    }
    if (values == nullptr) continue;
    names.push_back(variation_member(f));
    heads.push_back(npy_array_header("<f8", shape));
    swapped.emplace_back();
    members.push_back({names.back(), {std::span<const char>(heads.back()), little_endian(*values, swapped.back())}});
  }
  // Any failure while writing is reported as cannot_write, with no detail.
  if (!write_stored_zip(path, members)) return {FileError::cannot_write, {}};
  return {};
}

StateFileResult load_state_file(ModelState& m, Random& random, StateExtras& extras,
                                const std::string& path) {
  // Kept for the next load on this thread: a run that loads many states
  // (a sweep's branches) does not map new pages for each. The lattice's p
  // is read apart, straight into a grid that becomes the model's (whose old
  // grid is kept for the next load), unless the file is laid out otherwise.
  LoadScratch& scratch = thread_scratch<LoadScratch>();
  FileBytes& bytes = scratch.bytes;
  std::vector<double>& spare_p = scratch.spare_p;
  ZipHole hole;
  std::vector<ZipMember> members;
  // The first try reads p into spare_p and the rest into `bytes`, with `hole` marking the gap.
  // That layout is used only when both that read and the zip parse succeed; otherwise the whole
  // file is read again.
  const bool apart = read_zip_with_array_apart(path, kMaxStateFileSize, kPMember, bytes, spare_p, hole) &&
               read_stored_zip(bytes.view(), members, hole).empty();
  if (!apart) {
    switch (read_whole_file(path, kMaxStateFileSize, bytes)) {
      case WholeFileRead::ok: break;
      case WholeFileRead::cannot_open: return {FileError::cannot_find, {}};
      // The size limit is kMaxStateFileSize, the largest file a state can make.
      case WholeFileRead::too_large: return bad("larger than any state this program writes");
      case WholeFileRead::failed: return bad("it could not be read to its end");
    }
    if (std::string e = read_stored_zip(bytes.view(), members); !e.empty()) return bad(std::move(e));
  }
  const ZipMember* json_member = member(members, kJsonMember);
  // state.json is checked first, so a zip that is not a state file gets this message rather than a
  // missing-array one.
  if (json_member == nullptr) return bad("the file lacks state.json (not a state file)");
  JsonValue root;
  if (std::string e = parse_json(json_member->data, root); !e.empty()) return bad("state.json: " + e);
  if (root.kind != JsonValue::Kind::object) return bad("state.json is not an object");
  const JsonValue* format = root.find("format");
  if (format == nullptr || format->kind != JsonValue::Kind::string || format->text != kFormatName)
    return bad("state.json does not name the format \"ombrisk-state\"");

  Description d(root);
  // Versions from 1 to kStateFormatVersion are read; a version 1 file simply has no array or map
  // members.
  const long long version = d.integer("format_version", 1, std::numeric_limits<int>::max());
  // Checked only when the version itself was read, so a malformed version reports its own error
  // instead.
  if (d.error().empty() && version > kStateFormatVersion)
    return bad(c_format("format version %lld is newer than this program reads (%d); a newer "
                        "Ombrisk wrote it",
                        version, kStateFormatVersion));
  ModelState s;
  // Rows run from 2 to kMaxDataFileRows, and cols from 1 to 800; cols must then also be a lattice
  // side.
  s.rows = static_cast<int>(d.integer("rows", 2, kMaxDataFileRows));
  s.cols = static_cast<int>(d.integer("cols", 1, 800));
  if (d.error().empty() && !is_lattice_side(s.cols))
    d.refuse(c_format("state.json: \"cols\" is %d, not 50, 100, 200, 400 or 800", s.cols));
  // Computed even after an error; nothing uses it before the check of d.error() below.
  s.cell_count = s.rows * s.cols;
  s.step = static_cast<int>(d.integer("step", 0, kLastStep));
  s.stomata.stoma_count = static_cast<int>(d.integer("stoma_count", 0, kMaxStomata));
  Random r;
  r.random_state = static_cast<std::uint32_t>(d.integer("random_state", 0, 0xffffffffLL));
  StateExtras x;
  x.seed = static_cast<std::uint32_t>(d.integer("seed", 0, 0xffffffffLL));
  // "view" and "run" are required: get records their absence, and their members are read only when
  // they are present.
  if (const JsonValue* view = d.get(root, "view", {})) {
    x.view.width = static_cast<int>(d.integer(*view, "width", kMinViewSize, kMaxViewSize, "view."));
    x.view.height = static_cast<int>(d.integer(*view, "height", kMinViewSize, kMaxViewSize, "view."));
  }
  if (const JsonValue* run = d.get(root, "run", {})) {
    x.steps_run = d.integer(*run, "steps_run", 0, std::numeric_limits<long long>::max(), "run.");
    x.diverged_step = static_cast<int>(d.integer(*run, "diverged_step", -1, kLastStep, "run."));
    const JsonValue* phases = d.get(*run, "phases", "run.");
    // After this refusal, the loop's error check stops it before any item is read.
    if (phases && phases->kind != JsonValue::Kind::array) d.refuse("state.json: \"run.phases\" must be a list");
    for (std::size_t i = 0; phases && d.error().empty() && i < phases->items.size(); ++i) {
      const JsonValue& item = phases->items[i];
      const std::string where = "run.phases[" + std::to_string(i) + "].";
      PhaseEnd e;
      const JsonValue* name = d.get(item, "name", where);
      if (name && (name->kind != JsonValue::Kind::string || !plain_phase_name(name->text)))
        d.refuse("state.json: \"" + where + "name\" must be a plain word");
      if (name) e.name = name->text;
      e.step = static_cast<int>(d.integer(item, "step", 0, kLastStep, where));
      PhaseEnd* target = &e;
      double* slots[] = {&target->mean_j, &target->total_j, &target->open_fraction,
                         &target->mean_p, &target->p_min,   &target->p_max};
      const auto keys = phase_values(e);
      // The keys come from phase_values(e) only for their names; each value is read from the item
      // into the matching slot of `e`.
      for (std::size_t k = 0; k < keys.size(); ++k) *slots[k] = d.real(item, keys[k].first, where);
      x.phases.push_back(std::move(e));
    }
    if (const JsonValue* open = d.get(*run, "open_phase", "run.")) {
      if (open->kind != JsonValue::Kind::string || (!open->text.empty() && !plain_phase_name(open->text)))
        d.refuse("state.json: \"run.open_phase\" must be a plain word or empty");
      else
        x.open_phase = open->text;
    }
  }
  if (const JsonValue* fields = d.get(root, "fields", {})) {
    for (const SettableField& f : model_fields()) {
      const std::string key(f.name);
      const double v = d.real(*fields, key.c_str(), "fields.");
      // Stops at the first field that is missing or not a number.
      if (!d.error().empty()) break;
      // A diverged run leaves its display bounds infinite or NaN; every
      // other field holds what its own check accepts.
      const bool any_double = f.group == FieldGroup::display && f.kind == FieldKind::real;
      if (!any_double) {
        if (const std::string why = field_value_error(f, v); !why.empty()) {
          d.refuse("state.json: \"fields." + key + "\": " + why);
          break;
        }
      }
      // Values go into the fresh state `s`; the model is untouched until every check has passed.
      f.put(s, v);
    }
  }
  s.target_p = d.real("target_p");
  s.mean_p = d.real("mean_p");
  s.display.timer_interval_ms =
      static_cast<unsigned int>(d.integer("timer_interval_ms", 0, std::numeric_limits<unsigned int>::max()));
  s.display.display_interval = static_cast<int>(
      d.integer("display_interval", std::numeric_limits<int>::min(), std::numeric_limits<int>::max()));
  // Every description error comes out here as one message, before any array is read.
  if (!d.error().empty()) return bad(d.error());

  const auto n = static_cast<std::size_t>(s.stomata.stoma_count);
  NpyArray p, col, row, j;
  // Checked in this order; the first error is returned. Stoma columns and rows may be 32- or
  // 64-bit integers.
  for (const std::string& e :
       {array_of(members, kPMember, {"<f8"}, {static_cast<std::size_t>(s.rows), static_cast<std::size_t>(s.cols)}, p,
                 apart ? hole.size : 0),
        array_of(members, kColMember, {"<i4", "<i8"}, {n}, col),
        array_of(members, kRowMember, {"<i4", "<i8"}, {n}, row),
        array_of(members, kJMember, {"<f8"}, {n}, j)})
    if (!e.empty()) return bad(e);
  // Each column must be below cols and each row below rows, so every stoma indexes a cell of the
  // lattice.
  if (!read_positions(col, s.cols, s.stomata.stoma_col) || !read_positions(row, s.rows, s.stomata.stoma_row))
    return bad(c_format("a stoma lies off the %d x %d lattice", s.rows, s.cols));
  read_doubles(j, s.stomata.stoma_j);
  // The arrays and maps, where the leaf has them: each as the setters take
  // it from Python or a file, so a value the model cannot step with is
  // refused here too.
  for (const SettableField& f : model_fields()) {
    const std::string name = variation_member(f);
    // A field whose member is absent stays uniform in the loaded state.
    if (name.empty() || member(members, name) == nullptr) continue;
    const bool by_stoma = f.varies == FieldVaries::by_stoma;
    const std::vector<std::size_t> shape =
        by_stoma ? std::vector<std::size_t>{n}
                 : std::vector<std::size_t>{static_cast<std::size_t>(s.rows), static_cast<std::size_t>(s.cols)};
    NpyArray a;
    if (std::string e = array_of(members, name.c_str(), {"<f8"}, shape, a); !e.empty()) return bad(std::move(e));
    std::vector<double> values;
    read_doubles(a, values);
    // The setters may refuse values as well, and their message is returned with the member's name.
    const std::string e = by_stoma ? set_stoma_parameter(s, f.name, std::move(values))
                                   : set_cell_map(s, f.name, s.rows, s.cols, std::move(values));
    if (!e.empty()) return bad(name + ": " + e);
  }

  // Everything is accepted: the grids go straight into the model's own
  // storage, which a state of the same size reuses. A resize that fails
  // throws before anything of the model changed.
  const std::size_t cells = static_cast<std::size_t>(s.rows) * static_cast<std::size_t>(s.cols);
  // Reserved before anything moves, so a failed allocation throws while the model is still whole.
  // When p was read apart, spare_p already holds the grid.
  if (!apart) m.p_current.values.reserve(cells);
  // The step never reads p_next; it only keeps the size reset_lattice gives it.
  if (m.p_next.values.size() != cells) m.p_next.values.assign(cells, 0.0);
  std::vector<double> old_p;
  if (apart) {
    // The model's old p storage is held here and becomes the spare for the next load on this
    // thread.
    old_p = std::move(m.p_current.values);
    s.p_current = PGrid{s.rows, s.cols, std::move(spare_p)};
  } else {
    // Not apart: p is copied into the model's own reserved storage, which then moves into the new
    // state.
    read_doubles(p, m.p_current.values);
    s.p_current = PGrid{s.rows, s.cols, std::move(m.p_current.values)};
  }
  // The model's p_next storage, already sized above, moves into the new state.
  s.p_next = PGrid{s.rows, s.cols, std::move(m.p_next.values)};
  // The model is replaced whole; anything the description does not set takes the defaults of a
  // fresh ModelState.
  m = std::move(s);
  if (apart) spare_p = std::move(old_p);
  // The random state and extras change only on success, together with the model.
  random = r;
  extras = x;
  return {};
}

}  // namespace ombrisk
