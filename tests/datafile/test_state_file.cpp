// The state file: a run continued from it gives the same bits as the run that
// never stopped, and a file that cannot be a sound state is refused whole.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstring>

#include "datafile/crc32.h"
#include "datafile/npy_array.h"
#include "datafile/state_file.h"
#include "datafile/zip_archive.h"
#include "model/commands.h"
#include "model/fields.h"
#include "model/leaf_variation.h"
#include "model/run_steps.h"
#include "temp_dir.h"

namespace ombrisk {
namespace {

using testing::TempDir;

// Compares raw bytes, so NaN matches NaN and 0.0 differs from -0.0, unlike ==; the empty check
// keeps memcmp away from data() of empty vectors.
template <typename T>
bool same_bits(const std::vector<T>& a, const std::vector<T>& b) {
  return a.size() == b.size() && (a.empty() || std::memcmp(a.data(), b.data(), a.size() * sizeof(T)) == 0);
}
// The scalar form compares the 64-bit patterns, with the same NaN and signed-zero behaviour.
bool same_bits(double a, double b) { return std::bit_cast<std::uint64_t>(a) == std::bit_cast<std::uint64_t>(b); }

// Every value the step and the front-ends read, compared bit for bit.
void expect_same_model(const ModelState& a, const ModelState& b) {
  EXPECT_EQ(a.rows, b.rows);
  EXPECT_EQ(a.cols, b.cols);
  EXPECT_EQ(a.cell_count, b.cell_count);
  EXPECT_EQ(a.step, b.step);
  EXPECT_TRUE(same_bits(a.p_current.values, b.p_current.values));
  // Only the size of p_next is compared, not its values.
  EXPECT_EQ(a.p_next.values.size(), b.p_next.values.size());
  EXPECT_TRUE(same_bits(a.stomata.stoma_col, b.stomata.stoma_col));
  EXPECT_TRUE(same_bits(a.stomata.stoma_row, b.stomata.stoma_row));
  EXPECT_TRUE(same_bits(a.stomata.stoma_j, b.stomata.stoma_j));
  EXPECT_EQ(a.stomata.stoma_count, b.stomata.stoma_count);
  // Every settable field, read through its getter, must match to the bit.
  for (const SettableField& f : model_fields())
    EXPECT_TRUE(same_bits(f.get(a), f.get(b))) << f.name;
  EXPECT_TRUE(same_bits(a.target_p, b.target_p));
  EXPECT_TRUE(same_bits(a.mean_p, b.mean_p));
  EXPECT_EQ(a.display.timer_interval_ms, b.display.timer_interval_ms);
  EXPECT_EQ(a.display.display_interval, b.display.display_interval);
  // Fields that carry a per-stoma array or a per-cell map are compared array by array; the lookups
  // return null for fields that have none.
  for (const SettableField& f : model_fields()) {
    if (const std::vector<double>* x = stoma_parameter_array(a, f.name)) {
      EXPECT_TRUE(same_bits(*x, *stoma_parameter_array(b, f.name))) << f.name;
    }
    if (const PGrid* x = cell_map(a, f.name)) {
      const PGrid* y = cell_map(b, f.name);
      EXPECT_EQ(x->rows, y->rows) << f.name;
      EXPECT_EQ(x->cols, y->cols) << f.name;
      EXPECT_TRUE(same_bits(x->values, y->values)) << f.name;
    }
  }
}

// One run to check: lattice side, stoma count, steps on each side of the save, and an optional
// field with the value it is set to.
struct Case {
  const char* name;
  int side;
  int stomata;
  // The whole run takes before + after steps; the save falls between the two parts.
  int before, after;  // steps before the save and after it
  const char* field = nullptr;
  double value = 0.0;
};

// Seeds with 7, resizes, places stomata and restarts the lattice in that order using the given
// generator, so two calls with fresh generators build identical models.
ModelState set_up(const Case& c, Random& random) {
  ModelState m;
  start_model(m, random, 7);
  resize_to_dimension(m, random, c.side);
  m.spacing = 2.0;
  place_new_stomata(m, random, c.stomata);
  restart_lattice(m);
  // The field is set last, after the lattice restart, so the restart cannot undo it.
  if (c.field) {
    EXPECT_EQ(set_field(m, *find_field(c.field), c.value), "");
  }
  return m;
}

TEST(StateFile, ContinuingGivesTheBitsOfTheRunThatNeverStopped) {
  // Sizes from 50 to 800; the larger lattices take fewer steps. "diverged" saves at step 260,
  // after the divergence its comment puts at step 254, so the file carries a run that has already
  // blown up.
  const Case cases[] = {
      {"50", 50, 60, 300, 200},
      {"200", 200, 400, 120, 80},
      {"800", 800, 20000, 8, 6},
      {"offset", 200, 400, 100, 100, "offset_from_mean", 1.0},
      {"diverged", 100, 10, 260, 30, "kepi", 2.0},  // diverges by step 254
      {"fixed range", 50, 20, 50, 50, "auto_p_range", 0.0},
  };
  TempDir dir;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The reference run goes through all the steps with no save in between.
    Random r1;
    ModelState whole = set_up(c, r1);
    run_steps(whole, c.before + c.after);

    Random r2;
    ModelState first = set_up(c, r2);
    run_steps(first, c.before);
    const std::string file = dir.file(std::string(c.name) + ".npz");
    // Extras with values that are not defaults, so each one can be checked after the round trip.
    StateExtras extras;
    extras.seed = 7;
    extras.view = ViewSize{640, 480};
    extras.phases = {{"spinup", 3, 0.5, 1.5, 0.25, -1.0, -2.0, 0.0}};
    extras.open_phase = "perturb";
    ASSERT_TRUE(save_state_file(first, r2, extras, file).ok());

    // The model to load into starts at start-up, not from set_up, so every checked value has to
    // come from the file.
    ModelState resumed;
    start_up_model(resumed);
    Random r3;
    StateExtras back;
    const StateFileResult loaded = load_state_file(resumed, r3, back, file);
    ASSERT_TRUE(loaded.ok()) << loaded.detail;
    expect_same_model(resumed, first);
    // The generator state is restored as well, not only the model.
    EXPECT_EQ(r3.random_state, r2.random_state);
    EXPECT_EQ(back.seed, 7u);
    EXPECT_EQ(back.view.width, 640);
    EXPECT_EQ(back.view.height, 480);
    ASSERT_EQ(back.phases.size(), 1u);
    EXPECT_EQ(back.phases[0].name, "spinup");
    EXPECT_EQ(back.phases[0].total_j, 1.5);
    EXPECT_EQ(back.open_phase, "perturb");
    // Continued from the loaded state, the run must end where the unbroken run ended.
    run_steps(resumed, c.after);
    expect_same_model(resumed, whole);
    if (std::string(c.name) == "diverged") {
      // After divergence the display minimum is not finite, so this case also shows non-finite
      // values surviving the file.
      EXPECT_FALSE(std::isfinite(whole.display.p_display_min));
    }

    // Saved again, the state gives the same bytes: nothing is lost on the way.
    const std::string again = dir.file(std::string(c.name) + "-again.npz");
    // The same state saved a second time is loaded, and the loaded state is saved again; the bytes
    // of the third file must equal the first, so a load followed by a save loses nothing.
    ASSERT_TRUE(save_state_file(first, r2, extras, again).ok());
    ModelState reloaded;
    Random r4;
    ASSERT_TRUE(load_state_file(reloaded, r4, back, again).ok());
    const std::string third = dir.file(std::string(c.name) + "-third.npz");
    ASSERT_TRUE(save_state_file(reloaded, r4, back, third).ok());
    EXPECT_EQ(testing::read_file(file), testing::read_file(third));
  }
}

// Checks that the loaded generator continues the same sequence as the one that was saved.
TEST(StateFile, TheGeneratorGoesOnWhereItStood) {
  Random r1;
  ModelState m = set_up({"g", 50, 20, 0, 0}, r1);
  TempDir dir;
  ASSERT_TRUE(save_state_file(m, r1, {}, dir.file("g.npz")).ok());
  Random r2;
  ModelState back;
  StateExtras x;
  ASSERT_TRUE(load_state_file(back, r2, x, dir.file("g.npz")).ok());
  // Each generator places 30 more stomata; the positions match only if the generator state was
  // carried across exactly.
  place_new_stomata(m, r1, 30);
  place_new_stomata(back, r2, 30);
  EXPECT_TRUE(same_bits(m.stomata.stoma_col, back.stomata.stoma_col));
  EXPECT_TRUE(same_bits(m.stomata.stoma_row, back.stomata.stoma_row));
}

// A state saved from a small model, rewritten with one member or one key
// changed.
class Refused : public ::testing::Test {
 protected:
  // Saves a good file from a 50 x 50 model after 10 steps and splits it into members. The load
  // target is a different model (seed 99, three steps), snapshotted in before_ and random_before_,
  // so each refusal can be shown to leave it untouched.
  void SetUp() override {
    Random r;
    ModelState m = set_up({"r", 50, 20, 0, 0}, r);
    run_steps(m, 10);
    ASSERT_TRUE(save_state_file(m, r, {}, good_).ok());
    bytes_ = testing::read_file(good_);
    ASSERT_EQ(read_stored_zip(bytes_, members_), "");
    start_model(target_, random_, 99);
    run_steps(target_, 3);
    before_ = target_;
    random_before_ = random_.random_state;
  }

  // The first member is taken to be state.json, the order in which the writer puts it.
  std::string json() const { return std::string(members_[0].data); }

  // The archive again with member `name` replaced by `data`.
  void rewrite(const std::string& name, const std::string& data) {
    // The strings in keep own the bytes that the spans point into, so they must outlive
    // write_stored_zip; names and member order stay as saved.
    std::vector<std::string> keep;
    std::vector<ZipMemberPieces> pieces;
    for (const ZipMember& z : members_) keep.push_back(z.name == name ? data : std::string(z.data));
    for (std::size_t i = 0; i < members_.size(); ++i)
      pieces.push_back({members_[i].name, {std::span<const char>(keep[i])}});
    ASSERT_TRUE(write_stored_zip(bad_, pieces));
  }

  // The extras are filled with values unlike the file's beforehand, so a refused load is also
  // shown to leave them alone.
  void expect_refused(const std::string& file, const std::string& words) {
    StateExtras x;
    x.seed = 5;
    x.view = ViewSize{300, 200};
    const StateFileResult r = load_state_file(target_, random_, x, file);
    EXPECT_EQ(r.error, FileError::bad_data);
    EXPECT_NE(r.detail.find(words), std::string::npos) << r.detail;
    // The text shown to the user wraps the detail in a line naming the state file.
    EXPECT_NE(state_file_error_text(r, file).find("Error in state file"), std::string::npos);
    expect_same_model(target_, before_);
    EXPECT_EQ(random_.random_state, random_before_);
    EXPECT_EQ(x.seed, 5u);
    EXPECT_EQ(x.view.width, 300);
  }

  // Replaces the first occurrence of from; the ASSERT makes the test fail if the writer's JSON no
  // longer contains that exact text.
  void expect_json_refused(const std::string& from, const std::string& to, const std::string& words) {
    std::string j = json();
    const std::size_t at = j.find(from);
    ASSERT_NE(at, std::string::npos) << from;
    j.replace(at, from.size(), to);
    rewrite("state.json", j);
    expect_refused(bad_, words);
  }

  TempDir dir_;
  std::string good_ = dir_.file("good.npz");
  std::string bad_ = dir_.file("bad.npz");
  std::string bytes_;
  std::vector<ZipMember> members_;
  ModelState target_, before_;
  Random random_;
  std::uint32_t random_before_ = 0;
  StateExtras extras_;
};

// Truncated to 0, 10, half, and all but the last byte. Only the empty file has a fixed message;
// for the others any non-empty detail passes, since every string contains "".
TEST_F(Refused, ACutShortOrCorruptFile) {
  for (std::size_t keep : {std::size_t{0}, std::size_t{10}, bytes_.size() / 2, bytes_.size() - 1}) {
    testing::write_file(bad_, bytes_.substr(0, keep));
    expect_refused(bad_, keep == 0 ? "too short" : "");
  }
  // One bit flipped in the middle of the archive must be caught by a checksum, not read as a
  // changed value.
  std::string flipped = bytes_;
  flipped[bytes_.size() / 2] ^= 0x10;  // inside p.npy
  testing::write_file(bad_, flipped);
  expect_refused(bad_, "checksum");
  // A text data file is refused because it is not a zip archive at all.
  testing::write_file(bad_, "3 100 100 800 800\n");  // a data file
  expect_refused(bad_, "zip archive");
}

TEST_F(Refused, WrongShapesAndTypes) {
  // The message gives both the shape found and the shape expected.
  rewrite("p.npy", npy_array_header("<f8", {49, 50}) + std::string(49 * 50 * 8, '\0'));
  expect_refused(bad_, "p.npy has shape (49, 50), not (50, 50)");
  rewrite("stoma_j.npy", npy_array_header("<f4", {20}) + std::string(20 * 4, '\0'));
  expect_refused(bad_, "stoma_j.npy");
  rewrite("stoma_col.npy", npy_array_header("<i4", {19}) + std::string(19 * 4, '\0'));
  expect_refused(bad_, "stoma_col.npy has shape (19,)");
  // A right header followed by 100 bytes instead of the 20000 that 50 x 50 doubles need.
  rewrite("p.npy", npy_array_header("<f8", {50, 50}) + std::string(100, '\0'));
  expect_refused(bad_, "not as long");
}

TEST_F(Refused, ValuesTheModelCannotHold) {
  // A format version one above the reader's is refused as newer.
  expect_json_refused("\"format_version\": 1",
                      "\"format_version\": " + std::to_string(kStateFormatVersion + 1), "newer");
  // Each edit below changes one key or value in state.json; the detail must name what was wrong.
  expect_json_refused("\"cols\": 50", "\"cols\": 60", "\"cols\" is 60");
  expect_json_refused("\"rows\": 50", "\"rows\": 40000", "\"rows\"");
  expect_json_refused("\"step\": 10", "\"step\": -1", "\"step\"");
  expect_json_refused("\"stoma_count\": 20", "\"stoma_count\": 20001", "stoma_count");
  expect_json_refused("\"offset_from_mean\": 0", "\"offset_from_mean\": 2", "offset_from_mean");
  expect_json_refused("\"kepi\": 0.10000000000000001", "\"kepi\": \"0x7ff0000000000000\"", "kepi");
  // Renaming the key leaves the file with no random_state.
  expect_json_refused("\"random_state\"", "\"generator\"", "random_state");
  expect_json_refused("\"width\": 800", "\"width\": 0", "view.width");
  expect_json_refused("\"format\": \"ombrisk-state\"", "\"format\": \"other\"", "format");
  // Replacing the first brace with a bracket stops state.json from being an object.
  expect_json_refused("{", "[", "state.json");

  // Twenty little-endian int32 columns, all 0 at first.
  std::string cols(20 * 4, '\0');
  // Byte 4 is the low byte of the second int32, so stoma 1 gets column 50 while the valid columns
  // are 0 to 49.
  cols[4] = 50;  // stoma 1 in column 50 of a 50-column lattice
  rewrite("stoma_col.npy", npy_array_header("<i4", {20}) + cols);
  expect_refused(bad_, "off the 50 x 50 lattice");
}

// A path with no file gives cannot_find rather than bad_data, and the target still stays
// unchanged.
TEST_F(Refused, AMissingFileIsNotFound) {
  const StateFileResult r = load_state_file(target_, random_, extras_, dir_.file("none.npz"));
  EXPECT_EQ(r.error, FileError::cannot_find);
  expect_same_model(target_, before_);
}

// The lattice's p is read apart from the rest where the file is laid out as
// the writer lays it out; any other layout a zip may have is read the
// ordinary way, to the same state, and damage anywhere is found either way.
TEST(StateFile, EveryLayoutReadsTheSameAndDamageIsFound) {
  // A 200 x 200 lattice, so p.npy takes 320000 bytes and spans several blocks.
  Random r;
  ModelState m = set_up({"l", 200, 400, 0, 0}, r);
  run_steps(m, 20);
  TempDir dir;
  const std::string good = dir.file("good.npz"), other = dir.file("other.npz");
  ASSERT_TRUE(save_state_file(m, r, {}, good).ok());
  const std::string bytes = testing::read_file(good);
  std::vector<ZipMember> members;
  ASSERT_EQ(read_stored_zip(bytes, members), "");

  // Writes the given members in the given order, with state.json's data swapped for the json
  // passed in.
  const auto write_members = [&](std::vector<ZipMember> order, const std::string& json) {
    std::vector<ZipMemberPieces> pieces;
    for (const ZipMember& z : order)
      pieces.push_back({z.name, {z.name == "state.json" ? std::span<const char>(json) : std::span<const char>(z.data)}});
    ASSERT_TRUE(write_stored_zip(other, pieces));
  };
  const auto expect_loads = [&](const char* what) {
    SCOPED_TRACE(what);
    ModelState back;
    Random rb;
    StateExtras x;
    const StateFileResult loaded = load_state_file(back, rb, x, other);
    ASSERT_TRUE(loaded.ok()) << loaded.detail;
    expect_same_model(back, m);
  };
  const std::string json(members[0].data);
  // The reversed order puts state.json last and moves p.npy away from where the writer puts it.
  write_members({members.rbegin(), members.rend()}, json);
  expect_loads("members in the opposite order");
  // A description longer than the first block the layout is looked for in.
  write_members(members, json.substr(0, json.size() - 2) + std::string(70000, ' ') + "}\n");
  expect_loads("a long description");

  // The start of p.npy's array: the first npy magic after the member name.
  const std::size_t p_at = bytes.find("\x93NUMPY", bytes.find("p.npy"));
  ASSERT_NE(p_at, std::string::npos);
  // The last npy magic in the file, which in the writer's order belongs to stoma_j.npy.
  const std::size_t j_at = bytes.rfind("\x93NUMPY");
  // Offsets inside p's header, one row of 200 doubles in, just past 70000, deep in p's data, and
  // inside stoma_j's data.
  for (const std::size_t at : {p_at + 5, p_at + 200 * 8, p_at + 70000 + 3, p_at + 300000, j_at + 200}) {
    SCOPED_TRACE(at);
    std::string damaged = bytes;
    damaged[at] ^= 0x04;
    testing::write_file(other, damaged);
    // The target starts equal to m, so the comparison below shows that a damaged file changes
    // nothing in it.
    ModelState target = m;
    Random rt;
    StateExtras x;
    const StateFileResult r2 = load_state_file(target, rt, x, other);
    EXPECT_EQ(r2.error, FileError::bad_data);
    EXPECT_NE(r2.detail.find("checksum"), std::string::npos) << r2.detail;
    expect_same_model(target, m);
  }
}

TEST(StateFile, AFailedWriteKeepsTheOldFile) {
  TempDir dir;
  Random r;
  ModelState m = set_up({"w", 50, 20, 0, 0}, r);
  const std::string file = dir.file("s.npz");
  ASSERT_TRUE(save_state_file(m, r, {}, file).ok());
  const std::string before = testing::read_file(file);
  // One stoma_j short of the stoma count, the model is inconsistent and save refuses it.
  m.stomata.stoma_j.pop_back();  // arrays that do not match: nothing written
  EXPECT_FALSE(save_state_file(m, r, {}, file).ok());
  EXPECT_EQ(testing::read_file(file), before);
  // Even for a folder that does not exist the error is bad_data, so the model is checked before
  // any file is opened.
  EXPECT_EQ(save_state_file(m, r, {}, dir.file("no/such/folder/s.npz")).error, FileError::bad_data);
  m.stomata.stoma_j.push_back(0.0);
  // With the arrays matching again, the same path now fails as cannot_write.
  EXPECT_EQ(save_state_file(m, r, {}, dir.file("no/such/folder/s.npz")).error, FileError::cannot_write);
}

// The state of `file` in a model that was at start-up before.
ModelState loaded_start_up_model(const std::string& file) {
  ModelState m;
  start_up_model(m);
  Random random;
  StateExtras extras;
  const StateFileResult loaded = load_state_file(m, random, extras, file);
  EXPECT_TRUE(loaded.ok()) << loaded.detail;
  return m;
}

// A leaf with every kind of variation: spread stomata, both maps, noise.
ModelState varied_leaf(Random& random, int side, int stomata) {
  // Jmax is drawn log-normally and pminj normally, each with its own seed; kin is 0.05 on every
  // seventh cell and 0.005 elsewhere; leaf_p cycles 0, -0.25, -0.5.
  ModelState m = set_up({"v", side, stomata, 0, 0}, random);
  EXPECT_EQ(draw_stoma_parameter(m, "Jmax", Spread::log_normal, 1.0, 0.3, 11), "");
  EXPECT_EQ(draw_stoma_parameter(m, "pminj", Spread::normal, -10.0, 1.0, 12), "");
  std::vector<double> kin(static_cast<std::size_t>(m.rows) * m.cols), leaf(kin.size());
  for (std::size_t i = 0; i < kin.size(); ++i) {
    kin[i] = (i % 7 == 0) ? 0.05 : 0.005;  // veins every seventh cell
    leaf[i] = -0.25 * static_cast<double>(i % 3);
  }
  EXPECT_EQ(set_cell_map(m, "kin", m.rows, m.cols, kin), "");
  EXPECT_EQ(set_cell_map(m, "leaf_p", m.rows, m.cols, leaf), "");
  EXPECT_EQ(set_field(m, *find_field("j_noise_sd"), 0.02), "");
  EXPECT_EQ(set_field(m, *find_field("noise_seed"), 4), "");
  return m;
}

TEST(StateFile, AVaryingLeafKeepsItsArraysAndContinuesBitForBit) {
  TempDir dir;
  // Runs once with offset_from_mean off and once with it on.
  for (const int offset : {0, 1}) {
    SCOPED_TRACE(offset);
    Random r1, r2;
    ModelState whole = varied_leaf(r1, 100, 300);
    ModelState first = varied_leaf(r2, 100, 300);
    whole.params.offset_from_mean = first.params.offset_from_mean = offset;
    // The unbroken run takes 70 steps; the other saves after 40 and the loaded copy runs the
    // remaining 30.
    run_steps(whole, 70);
    run_steps(first, 40);
    const std::string file = dir.file("varied.npz");
    ASSERT_TRUE(save_state_file(first, r2, {}, file).ok());
    std::vector<ZipMember> members;
    const std::string bytes = testing::read_file(file);
    ASSERT_EQ(read_stored_zip(bytes, members), "");
    std::vector<std::string> names;
    for (const ZipMember& z : members) names.push_back(z.name);
    // The member order the writer gives a varying leaf: the five uniform members first, then kin,
    // the two drawn parameters and leaf_p.
    EXPECT_EQ(names, (std::vector<std::string>{"state.json", "p.npy", "stoma_col.npy",
                                               "stoma_row.npy", "stoma_j.npy", "kin_map.npy",
                                               "stoma_Jmax.npy", "stoma_pminj.npy",
                                               "leaf_p_map.npy"}));
    // Per-stoma arrays or maps in the state make the writer use format version 2.
    EXPECT_NE(std::string(members[0].data).find("\"format_version\": 2"), std::string::npos);

    ModelState resumed = loaded_start_up_model(file);
    expect_same_model(resumed, first);
    // A parameter that was never drawn, such as Jo, stays empty after the load.
    EXPECT_TRUE(resumed.variation.Jo.empty());
    run_steps(resumed, 30);
    expect_same_model(resumed, whole);
  }
}

TEST(StateFile, AUniformLeafStaysTheFirstFormat) {
  TempDir dir;
  Random r;
  ModelState m = set_up({"u", 50, 20, 0, 0}, r);
  ASSERT_TRUE(save_state_file(m, r, {}, dir.file("u.npz")).ok());
  std::vector<ZipMember> members;
  const std::string bytes = testing::read_file(dir.file("u.npz"));
  ASSERT_EQ(read_stored_zip(bytes, members), "");
  // With no variation, the file has exactly the five uniform members and format version 1.
  EXPECT_EQ(members.size(), 5u);
  EXPECT_NE(std::string(members[0].data).find("\"format_version\": 1"), std::string::npos);
}

// A state of a varying leaf with one array member replaced.
TEST(StateFile, ArraysAndMapsTheModelCannotHoldAreRefused) {
  TempDir dir;
  Random r;
  ModelState m = varied_leaf(r, 50, 20);
  run_steps(m, 5);
  const std::string good = dir.file("good.npz"), bad = dir.file("bad.npz");
  ASSERT_TRUE(save_state_file(m, r, {}, good).ok());
  const std::string bytes = testing::read_file(good);
  std::vector<ZipMember> members;
  ASSERT_EQ(read_stored_zip(bytes, members), "");

  // Raw bytes of the doubles in this machine's order, to follow an '<f8' header.
  const auto doubles = [](std::vector<double> v) {
    return std::string(reinterpret_cast<const char*>(v.data()), v.size() * sizeof(double));
  };
  std::vector<double> jmax = m.variation.Jmax, kin = m.variation.kin.values;
  std::vector<double> bad_jmax = jmax, nan_kin = kin, negative_kin = kin;
  // Jmax must be above 0, so 0 at index 3 is refused.
  bad_jmax[3] = 0.0;
  // With 50 columns, index 70 is row 1, column 20, the position the message must name.
  nan_kin[70] = NAN;
  negative_kin[2] = -1.0;
  const struct {
    const char* member;
    std::string data;
    const char* words;
  } cases[] = {
      {"stoma_Jmax.npy", npy_array_header("<f8", {19}) + doubles({jmax.begin(), jmax.end() - 1}),
       "stoma_Jmax.npy has shape (19,), not (20,)"},
      {"stoma_Jmax.npy", npy_array_header("<i8", {20}) + std::string(160, '\0'), "stoma_Jmax.npy holds <i8, not <f8"},
      {"stoma_Jmax.npy", npy_array_header("<f8", {20}) + doubles(bad_jmax), "Jmax[3] must be above 0"},
      {"kin_map.npy", npy_array_header("<f8", {2500}) + doubles(kin), "kin_map.npy has shape (2500,)"},
      {"kin_map.npy", npy_array_header("<f8", {50, 50}) + doubles(nan_kin),
       "kin map at row 1, column 20 is not a finite number"},
      {"kin_map.npy", npy_array_header("<f8", {50, 50}) + doubles(negative_kin), "below 0"},
  };
  // Every case loads into the same target, which must stay equal to its snapshot each time.
  Random target_random;
  ModelState target;
  start_model(target, target_random, 99);
  const ModelState before = target;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.words);
    // Rebuilds the archive with only the member named by the case replaced.
    std::vector<std::string> keep;
    std::vector<ZipMemberPieces> pieces;
    for (const ZipMember& z : members) keep.push_back(z.name == c.member ? c.data : std::string(z.data));
    for (std::size_t i = 0; i < members.size(); ++i)
      pieces.push_back({members[i].name, {std::span<const char>(keep[i])}});
    ASSERT_TRUE(write_stored_zip(bad, pieces));
    StateExtras x;
    const StateFileResult result = load_state_file(target, target_random, x, bad);
    EXPECT_EQ(result.error, FileError::bad_data);
    EXPECT_NE(result.detail.find(c.words), std::string::npos) << result.detail;
    expect_same_model(target, before);
  }
}

TEST(StateFile, Crc32OfKnownTexts) {
  // 0xCBF43926 is the standard CRC-32 check value for "123456789"; the second line shows that
  // splitting the input and continuing from the first result gives the same value.
  EXPECT_EQ(crc32_update(0, "123456789", 9), 0xCBF43926u);
  EXPECT_EQ(crc32_update(crc32_update(0, "1234", 4), "56789", 5), 0xCBF43926u);
  // No bytes with a start of 0 leave 0.
  EXPECT_EQ(crc32_update(0, "", 0), 0u);
  const std::string long_text(1000, 'a');
  EXPECT_EQ(crc32_update(0, long_text.data(), long_text.size()), 0x9A38DA03u);  // zlib.crc32(b"a" * 1000)
}

// One bit at a time, as the polynomial is defined: what every faster path
// (tables, libdeflate, the wide multiply's folding) must equal.
std::uint32_t crc32_bit_by_bit(std::uint32_t crc, const unsigned char* p, std::size_t size) {
  // Inverting before and after lets a finished checksum be passed back in as crc to continue it;
  // 0xEDB88320 is the reflected CRC-32 polynomial, applied one bit at a time.
  std::uint32_t c = ~crc;
  for (std::size_t i = 0; i < size; ++i) {
    c ^= p[i];
    for (int k = 0; k < 8; ++k) c = (c & 1u) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
  }
  return ~c;
}

TEST(StateFile, Crc32EqualsTheBitLoopAtEverySizeAndStart) {
  // 70000 bytes from an xorshift generator, so every run uses the same input.
  std::vector<unsigned char> bytes(70000);
  std::uint64_t x = 88172645463325252u;
  for (unsigned char& b : bytes) {
    x ^= x << 13, x ^= x >> 7, x ^= x << 17;
    b = static_cast<unsigned char>(x);
  }
  // Every length about the folding's rounds (256 bytes) and its lanes,
  // from starts that are not aligned, continued from a checksum already begun.
  for (std::size_t size : {std::size_t{0}, std::size_t{15}, std::size_t{255}, std::size_t{256},
                           std::size_t{257}, std::size_t{319}, std::size_t{320}, std::size_t{511},
                           std::size_t{527}, std::size_t{1000}, std::size_t{4099}, std::size_t{65536},
                           std::size_t{69990}}) {
    // Starts 1 and 7 put the data off any alignment the faster paths might prefer.
    for (std::size_t start : {std::size_t{0}, std::size_t{1}, std::size_t{7}}) {
      SCOPED_TRACE(::testing::Message() << size << " bytes from " << start);
      const unsigned char* p = bytes.data() + start;
      EXPECT_EQ(crc32_update(0, p, size), crc32_bit_by_bit(0, p, size));
      EXPECT_EQ(crc32_update(0x12345678u, p, size), crc32_bit_by_bit(0x12345678u, p, size));
      // crc32_bytes must agree with crc32_update as well.
      EXPECT_EQ(crc32_update(0, p, size), crc32_bytes(0, p, size));
    }
  }
}

}  // namespace
}  // namespace ombrisk
