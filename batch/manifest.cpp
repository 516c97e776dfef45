#include "batch/manifest.h"

#include "model/fields.h"

#include <algorithm>
#include <optional>
#include <utility>
#include <unordered_map>
#include <unordered_set>

#include "batch/csv_records.h"
#include "batch/summary.h"
#include "datafile/data_file.h"
#include "datafile/input_file.h"
#include "model/commands.h"
#include "model/model_state.h"

namespace ombrisk::batch {

namespace {

std::string prefixed(const std::string& message) { return "ombrisk-batch: " + message; }

std::string trimmed(const std::string& s) {
  const std::size_t first = s.find_first_not_of(" \t");
  if (first == std::string::npos) return {};
  return s.substr(first, s.find_last_not_of(" \t") - first + 1);
}

// The set-up columns in the order a run applies them: the lattice, then the
// placement settings, then the stomata; fields and steps are placed apart.
constexpr ActionKind kSetUpOrder[] = {ActionKind::size, ActionKind::border, ActionKind::spacing,
                                      ActionKind::stomata};

// A file name with placeholders, split once into literal text and the
// columns (or the row number) that fill it.
struct NameTemplate {
  struct Piece {
    std::string literal;   // before the placeholder
    int column = -2;       // the placeholder: a column, -1 for {row}, -2 none
  };
  std::string text;  // as given, for messages
  std::vector<Piece> pieces;
  bool writes = false;  // a file this run writes, which no other row may
};

std::string parse_template(const std::string& text, const std::vector<std::string>& columns,
                           NameTemplate& out) {
  out.text = text;
  out.pieces.clear();
  std::size_t pos = 0;
  for (;;) {
    NameTemplate::Piece piece;
    const std::size_t open = text.find('{', pos);
    if (open == std::string::npos) {
      piece.literal = text.substr(pos);
      out.pieces.push_back(std::move(piece));
      return {};
    }
    const std::size_t close = text.find('}', open);
    if (close == std::string::npos) return "a { without } in " + text;
    piece.literal = text.substr(pos, open - pos);
    const std::string name = text.substr(open + 1, close - open - 1);
    if (name == "row") {
      piece.column = -1;
    } else {
      const auto c = std::find(columns.begin(), columns.end(), name);
      if (c == columns.end())
        return "unknown placeholder {" + name + "} in " + text +
               " (use {row} or the name of a manifest column)";
      piece.column = static_cast<int>(c - columns.begin());
    }
    out.pieces.push_back(std::move(piece));
    pos = close + 1;
  }
}

std::string fill(const NameTemplate& t, const std::vector<std::string>& cells, long long row) {
  std::string out;
  for (const NameTemplate::Piece& p : t.pieces) {
    out += p.literal;
    if (p.column == -1) out += std::to_string(row);
    if (p.column >= 0) out += cells[static_cast<std::size_t>(p.column)];
  }
  return out;
}

// Why a cell may not fill a placeholder: a value that would name another
// folder, cut the name short or leave it empty. Null when it may.
const char* placeholder_refusal(const std::string& v) {
  if (v.empty()) return "an empty value";
  if (v.find('\0') != std::string::npos) return "a NUL byte";
  if (v.find_first_of("/\\") != std::string::npos) return "a path separator";
  if (v == "." || v == "..") return "a folder name (. or ..)";
  return nullptr;
}

// A file name a row writes, as a hash: the names of a large manifest are
// compared without keeping them all; names whose hashes agree are compared
// in full afterwards.
struct NameKey {
  std::uint64_t hash = 0;
  std::uint32_t row = 0;
  std::uint32_t name_template = 0;
};

std::uint64_t fnv1a(const std::string& s) {
  std::uint64_t h = 14695981039346656037ULL;
  for (const char c : s) {
    h ^= static_cast<unsigned char>(c);
    h *= 1099511628211ULL;
  }
  return h;
}

// The most stomata a row may ask for on an N x N lattice.
int count_limit_for_side(int side) {
  ModelState probe;
  probe.rows = probe.cols = side;
  return stoma_count_limit(probe);
}

constexpr int kStartUpSide = 100;

// Follows the lattice's side through a run's actions from the start-up
// lattice, and tells the first stoma count it cannot take. A --load brings
// a lattice that only the run can tell, after which nothing is checked.
class CountCheck {
 public:
  void start() { side_ = kStartUpSide; }
  // False when `a` asks for more stomata than the lattice takes.
  bool take(const Action& a) {
    if (a.kind == ActionKind::load) side_ = 0;
    if (side_ == 0) return true;
    if (a.kind == ActionKind::size) side_ = static_cast<int>(a.number);
    return a.kind != ActionKind::stomata || a.number <= limit();
  }
  int limit() {
    const auto [at, added] = limits_.emplace(side_, 0);
    if (added) at->second = count_limit_for_side(side_);
    return at->second;
  }

 private:
  int side_ = kStartUpSide;
  std::unordered_map<int, int> limits_;  // by side
};

// A column PHASE.FIELD, for a phase the command line names: the field's --set
// at the phase's start. `phase` stays empty for any other column (carried
// through); a known phase with a field that is not one is refused.
std::string phase_column(const std::string& column, const std::vector<std::string>& phases,
                         std::string& phase, Action& set) {
  const std::size_t dot = column.find('.');
  if (dot == std::string::npos) return {};
  const std::string name = column.substr(0, dot);
  bool known = false;
  for (const std::string& p : phases) known = known || p == name;
  if (!known) return {};
  const SettableField* field = find_field(column.substr(dot + 1));
  if (field == nullptr)
    return "no field " + column.substr(dot + 1) + " to set in phase " + name + " (fields: " +
           field_names() + ")";
  phase = name;
  set = Action{};
  set.kind = ActionKind::set;
  set.field = field;
  return {};
}

class ManifestReading {
 public:
  ManifestReading(const CommandLine& line, std::vector<ManifestRun>& runs)
      : line_(line), name_(line.manifest), runs_(runs) {}

  std::string header(std::vector<std::string> cells) {
    if (cells.size() == 1 && trimmed(cells[0]).empty()) return prefixed(name_ + ": no header line");
    std::unordered_set<std::string> seen;
    for (std::string& c : cells) {
      c = trimmed(c);
      if (c.empty()) return prefixed(name_ + ": a column without a name in the header");
      if (!seen.insert(c).second) return prefixed(name_ + ": column " + c + " is named twice");
      columns_.push_back(c);
    }
    std::unordered_set<std::string> summary_columns;
    if (!line_.summary.empty()) {
      const std::string h = summary_header({}, line_.analysis, phase_names(line_));
      for (std::size_t pos = 0; pos < h.size();) {
        const std::size_t end = h.find_first_of(",\n", pos);
        summary_columns.insert(h.substr(pos, end - pos));
        pos = end + 1;
      }
    }
    use_.assign(columns_.size(), Use::extra);
    column_action_.resize(columns_.size());
    column_phase_.assign(columns_.size(), std::string());
    const std::vector<std::string> phases = phase_names(line_);
    for (std::size_t c = 0; c < columns_.size(); ++c) {
      if (columns_[c] == "seed") {
        use_[c] = Use::seed;
      } else if (manifest_column_action(columns_[c], column_action_[c])) {
        use_[c] = Use::action;
      } else if (std::string err =
                     phase_column(columns_[c], phases, column_phase_[c], column_action_[c]);
                 !err.empty()) {
        return prefixed(name_ + ", column " + columns_[c] + ": " + err);
      } else if (!column_phase_[c].empty()) {
        use_[c] = Use::phase_field;
      } else if (summary_columns.count(columns_[c]) != 0) {
        // Carried through, it would stand twice in the summary's header,
        // and a reader by name would take the manifest's text for the result.
        return prefixed(name_ + ": column " + columns_[c] +
                        " has the name of a summary column; give it another name");
      }
    }
    // The file names: checked once here, filled for every row.
    templates_.resize(line_.actions.size());
    for (std::size_t i = 0; i < line_.actions.size(); ++i) {
      const Action& a = line_.actions[i];
      if (!is_file_action(a.kind)) continue;
      if (std::string err = parse_template(a.file, columns_, templates_[i]); !err.empty())
        return prefixed(a.text + ": " + err);
      // A name without placeholders is the same for every row by the
      // user's own choice (one row run alone, say); one with them is meant
      // to differ.
      templates_[i].writes = a.kind != ActionKind::load && a.kind != ActionKind::load_state &&
                             templates_[i].pieces.size() > 1;
    }
    if (std::string err = parse_template(line_.summary, columns_, summary_); !err.empty())
      return prefixed("--summary: " + err);
    placeholder_columns_.assign(columns_.size(), nullptr);
    for (const NameTemplate* t : all_templates())
      for (const NameTemplate::Piece& p : t->pieces)
        if (p.column >= 0) placeholder_columns_[static_cast<std::size_t>(p.column)] = t;
    return {};
  }

  std::string row(long long r, const std::vector<std::string>& cells) {
    const std::string row_name = name_ + ", row " + std::to_string(r);
    if (cells.size() == 1 && cells[0].empty()) return prefixed(row_name + ": an empty line");
    if (cells.size() != columns_.size())
      return prefixed(row_name + ": " + std::to_string(cells.size()) + " cells, the header has " +
                      std::to_string(columns_.size()));
    const bool asked = r >= line_.first_row && r <= line_.last_row;
    ManifestRun run;
    run.row = r;
    for (std::size_t c = 0; c < columns_.size(); ++c) {
      const ActionKind k = column_action_[c].kind;
      run.leaf_columns = run.leaf_columns ||
                         (use_[c] == Use::action && (k == ActionKind::spread || k == ActionKind::map ||
                                                     k == ActionKind::stoma_values));
    }
    std::vector<Action> setup, fields, variation;
    std::vector<std::pair<std::string, Action>> phase_fields;  // phase name, its --set
    std::optional<Action> steps;
    for (std::size_t c = 0; c < cells.size(); ++c) {
      const std::string& column = columns_[c];
      const auto where = [&] { return row_name + ", column " + column; };
      if (const NameTemplate* t = placeholder_columns_[c]) {
        if (const char* why = placeholder_refusal(cells[c]))
          return prefixed(where() + ": " + why + " cannot stand in the file name " + t->text);
      }
      if (use_[c] == Use::extra || use_[c] == Use::phase_field) {
        // A phase's value is carried through too, so the summary names it.
        if (asked) {
          run.extra_columns.push_back(column);
          run.extra_values.push_back(cells[c]);
        }
        if (use_[c] == Use::extra) continue;
      }
      const std::string value = trimmed(cells[c]);
      if (value.empty()) continue;  // not given: the run keeps what it has
      if (use_[c] == Use::seed) {
        if (auto err = read_seed(value, run.seed)) return prefixed(where() + ": " + *err);
        run.seed_given = true;
        continue;
      }
      if (use_[c] == Use::phase_field) {
        Action a = column_action_[c];
        const std::string text = std::string(a.field->name) + "=" + value;
        a.text = "--set " + text + " (" + column + ")";
        if (auto err = read_action_value(a, text)) return prefixed(where() + ": " + *err);
        phase_fields.emplace_back(column_phase_[c], a);
        continue;
      }
      Action a = column_action_[c];
      const bool varies = a.kind == ActionKind::spread || a.kind == ActionKind::map ||
                          a.kind == ActionKind::stoma_values;
      const std::string text = a.kind == ActionKind::set ? column + "=" + value
                               : a.parameter.empty()     ? value
                                                         : a.parameter + "=" + value;
      a.text = a.kind == ActionKind::set            ? "--set " + text
               : a.kind == ActionKind::spread       ? "--spread " + text + " (" + column + ")"
               : a.kind == ActionKind::map          ? "--map " + text + " (" + column + ")"
               : a.kind == ActionKind::stoma_values ? "--stoma-values " + text
                                                    : "--" + column + " " + text;
      if (auto err = read_action_value(a, text)) return prefixed(where() + ": " + *err);
      if (a.kind == ActionKind::steps) {
        steps = a;
      } else if (varies) {
        // After the fields: a --set of a field gives it one value again.
        variation.push_back(a);
      } else if (a.kind == ActionKind::set) {
        fields.push_back(a);
      } else {
        setup.push_back(a);
      }
    }

    count_check_.start();
    for (const ActionKind kind : kSetUpOrder)
      for (const Action& a : setup)
        if (a.kind == kind) run.actions.push_back(a);
    for (const Action& a : run.actions) {
      if (!count_check_.take(a))
        return too_many(row_name + ", column stomata", count_check_.limit());
    }
    run.actions.insert(run.actions.end(), fields.begin(), fields.end());
    run.actions.insert(run.actions.end(), variation.begin(), variation.end());
    bool steps_placed = false;
    for (std::size_t i = 0; i < line_.actions.size(); ++i) {
      const Action& given = line_.actions[i];
      if (given.row_steps) {
        if (steps && asked) run.actions.push_back(*steps);
        steps_placed = true;
        continue;
      }
      if (!count_check_.take(given)) return too_many(row_name + ": " + given.text, count_check_.limit());
      if (!is_file_action(given.kind)) {
        if (!asked) continue;
        run.actions.push_back(given);
        if (given.kind == ActionKind::phase)
          for (const auto& [phase, set] : phase_fields)
            if (phase == given.file) run.actions.push_back(set);
        continue;
      }
      std::string file = fill(templates_[i], cells, r);
      if (templates_[i].writes) {
        keys_.push_back(
            {fnv1a(file), static_cast<std::uint32_t>(r), static_cast<std::uint32_t>(i)});
      }
      if (asked) {
        run.actions.push_back(given);
        run.actions.back().file = std::move(file);
      }
    }
    if (!asked) return {};
    if (!steps_placed && steps) run.actions.push_back(*steps);
    run.summary = fill(summary_, cells, r);
    runs_.push_back(std::move(run));
    return {};
  }

  // After the last row: the rows asked for are there. True when two rows may
  // write one file: their names' hashes agree, and confirm() is to be given
  // the rows again to compare the names themselves.
  std::string finish(long long count, bool& compare_names) {
    compare_names = false;
    if (line_.last_row > count)
      return prefixed(name_ + " has " + std::to_string(count) + " rows; row " +
                      std::to_string(line_.last_row) + " was asked for");
    std::sort(keys_.begin(), keys_.end(), [](const NameKey& a, const NameKey& b) {
      return std::tie(a.hash, a.row) < std::tie(b.hash, b.row);
    });
    for (std::size_t i = 1; i < keys_.size(); ++i) {
      if (keys_[i - 1].hash == keys_[i].hash && keys_[i - 1].row != keys_[i].row)
        shared_hashes_.insert(keys_[i].hash);
    }
    if (shared_hashes_.empty()) return {};
    // The first pair by hash, named should the rows not be read again.
    for (std::size_t i = 1; i < keys_.size(); ++i) {
      if (keys_[i - 1].hash == keys_[i].hash && keys_[i - 1].row != keys_[i].row) {
        unconfirmed_ = same_file(keys_[i - 1].row, keys_[i].row, keys_[i].name_template);
        break;
      }
    }
    keys_ = {};
    compare_names = true;
    return {};
  }

  // Row r read again: the message when one of its names is one an earlier
  // row writes, else empty.
  std::string confirm(long long r, const std::vector<std::string>& cells) {
    if (cells.size() != columns_.size()) return {};  // a blank line at the end
    for (std::size_t i = 0; i < templates_.size(); ++i) {
      if (!templates_[i].writes) continue;
      std::string file = fill(templates_[i], cells, r);
      if (shared_hashes_.count(fnv1a(file)) == 0) continue;
      const auto [at, added] = written_.emplace(std::move(file), r);
      if (!added && at->second != r) return same_file(at->second, r, i);
    }
    return {};
  }

  // What finish() found when the rows could not be read again.
  const std::string& unconfirmed() const { return unconfirmed_; }

 private:
  enum class Use { action, seed, extra, phase_field };

  std::vector<const NameTemplate*> all_templates() const {
    std::vector<const NameTemplate*> all{&summary_};
    for (const NameTemplate& t : templates_) all.push_back(&t);
    return all;
  }

  const CommandLine& line_;
  const std::string& name_;
  std::vector<ManifestRun>& runs_;
  std::vector<std::string> columns_;
  std::vector<Use> use_;
  std::vector<Action> column_action_;
  std::vector<std::string> column_phase_;  // the phase of a PHASE.FIELD column
  std::vector<NameTemplate> templates_;  // per command-line action; empty for others
  NameTemplate summary_;
  std::vector<const NameTemplate*> placeholder_columns_;  // a template a column fills
  std::vector<NameKey> keys_;
  CountCheck count_check_;  // one for all rows: the limit of a side is found once
  std::unordered_set<std::uint64_t> shared_hashes_;
  std::unordered_map<std::string, long long> written_;  // by confirm()
  std::string unconfirmed_;

  static std::string too_many(const std::string& where, int limit) {
    return prefixed(where + ": Too many stomata!! (at most " + std::to_string(limit) +
                    " on this row's lattice)");
  }

  std::string same_file(long long first, long long second, std::size_t name_template) const {
    return prefixed(name_ + ", rows " + std::to_string(first) + " and " + std::to_string(second) +
                    ": both would write the same file through " +
                    line_.actions[name_template].text + " (each row needs file names of its own)");
  }
};

std::string record_refusal(CsvRecords::Next next, const std::string& name, long long row) {
  const std::string where = row == 0 ? name + ", the header" : name + ", row " + std::to_string(row);
  switch (next) {
    case CsvRecords::Next::too_long:
      return prefixed(where + ": longer than " + std::to_string(kMaxCsvRecordBytes) +
                      " bytes, more than any manifest line (is it a manifest?)");
    case CsvRecords::Next::open_quote:
      return prefixed(name + ": a quote is left open at the end of the file");
    default:
      return {};
  }
}

}  // namespace

namespace {

// Reads the rows after the header, each with its number, until the end or
// until `on_row` returns a message. Blank lines are rows only when a row
// follows them: at the end they are not. Returns the message, the refusal
// of a record, or a read failure (with `unreadable` set); `rows` the count.
template <typename OnRow>
std::string read_rows(CsvRecords& records, const std::string& name, OnRow on_row,
                      bool& unreadable, long long& rows) {
  std::vector<std::string> cells;
  std::vector<std::string> blanks;
  rows = 0;
  for (;;) {
    const CsvRecords::Next next = records.next(cells);
    if (next == CsvRecords::Next::read_error) {
      unreadable = true;
      return "Cannot read file " + name;
    }
    if (next == CsvRecords::Next::end) return {};
    if (next != CsvRecords::Next::record)
      return record_refusal(next, name, rows + static_cast<long long>(blanks.size()) + 1);
    if (cells.size() == 1 && trimmed(cells[0]).empty()) {
      blanks.push_back(cells[0]);
      continue;
    }
    if (rows + static_cast<long long>(blanks.size()) >= 0xffffffffLL)
      return prefixed(name + ": more than 4294967294 rows");
    for (const std::string& blank : blanks)
      if (std::string err = on_row(++rows, std::vector<std::string>{blank}); !err.empty()) return err;
    blanks.clear();
    if (std::string err = on_row(++rows, cells); !err.empty()) return err;
  }
}

std::string cannot_open(const std::string& name, const InputFile& file) {
  return file_error_text(FileError::cannot_find, name, {file.error_number(), file.error_text()});
}

}  // namespace

std::string manifest_runs(const CommandLine& line, std::vector<ManifestRun>& runs,
                          bool& unreadable) {
  runs.clear();
  unreadable = true;
  const std::string& name = line.manifest;
  InputFile file;
  if (!file.open(name)) return cannot_open(name, file);
  CsvRecords records(file);
  ManifestReading reading(line, runs);
  std::vector<std::string> cells;
  const CsvRecords::Next next = records.next(cells);
  if (next == CsvRecords::Next::read_error) return "Cannot read file " + name;
  unreadable = false;
  if (next == CsvRecords::Next::end) return prefixed(name + ": no header line");
  if (next != CsvRecords::Next::record) return record_refusal(next, name, 0);
  if (std::string err = reading.header(std::move(cells)); !err.empty()) return err;

  long long rows = 0;
  const auto take = [&reading](long long r, const std::vector<std::string>& c) {
    return reading.row(r, c);
  };
  if (std::string err = read_rows(records, name, take, unreadable, rows); !err.empty()) return err;
  bool compare_names = false;
  if (std::string err = reading.finish(rows, compare_names); !err.empty() || !compare_names)
    return err;

  // Two rows' names may be one: the rows are read again to compare them in
  // full. A file that cannot be read again the same way (a pipe) is taken
  // at its hashes' word.
  InputFile again;
  if (!again.open(name)) return reading.unconfirmed();
  CsvRecords again_records(again);
  long long rows_again = 0;
  bool unreadable_again = false;
  const auto confirm = [&reading](long long r, const std::vector<std::string>& c) {
    return reading.confirm(r, c);
  };
  if (again_records.next(cells) != CsvRecords::Next::record) return reading.unconfirmed();
  std::string found = read_rows(again_records, name, confirm, unreadable_again, rows_again);
  if (!found.empty()) return found;
  return rows_again == rows && !unreadable_again ? std::string() : reading.unconfirmed();
}

}  // namespace ombrisk::batch
