/*
 * Turns the arguments of ombrisk-batch into a CommandLine: options that set its fields, and an
 * ordered list of Actions that each carry their parsed value. parse_command_line first looks for
 * --help, --version and --list-fields anywhere and returns at once. Otherwise it walks the
 * arguments left to right, passing option values to read_option and action values to
 * read_action_value, and stops at the first refusal with a message that starts with the program's
 * name. check_combination then tests rules that span several arguments. Numbers are read with
 * std::from_chars, so the locale, blanks and trailing text never pass, and manifest_column_action
 * maps a manifest header to the action its cells become.
 */
#include "batch/command_line.h"

#include <charconv>
#include <climits>
#include <cmath>
#include <optional>
#include <string>
#include <system_error>

#include "batch/field_listing.h"
#include "datafile/state_file.h"
#include "model/model_state.h"
#include "model/observables.h"

namespace ombrisk::batch {

namespace {

// Upper limit of --threads; the low limit is 0, which the usage text gives as "the model chooses".
constexpr int kMaxThreads = 1024;

// Why a whole number was refused. whole_in_range turns malformed into "not a whole number" and
// out_of_range into the allowed range, so "--threads 2.5" and "--threads 99999999999999999999" get
// different messages.
enum class NumberStatus { ok, malformed, out_of_range };

// A whole decimal number, optionally signed, and nothing else: no blanks, no
// trailing text, no other base. std::from_chars ignores the locale.
NumberStatus parse_whole(const std::string& text, long long& out) {
  // std::from_chars does not accept a leading '+', so one is stripped here; "+-5" and a lone "+"
  // are refused.
  std::string_view s(text);
  const bool plus = !s.empty() && s.front() == '+';
  if (plus) s.remove_prefix(1);
  if (s.empty() || (plus && s.front() == '-')) return NumberStatus::malformed;
  const char* first = s.data();
  const char* last = s.data() + s.size();
  // A '-' must be followed by a digit, so "-" alone and "-x" are malformed before from_chars sees
  // them.
  if (*first == '-' && (s.size() == 1 || first[1] < '0' || first[1] > '9'))
    return NumberStatus::malformed;
  long long v = 0;
  const auto [end, ec] = std::from_chars(first, last, v, 10);
  if (end != last) {
    // A number too large for long long still consumes every digit.
    return NumberStatus::malformed;
  }
  // Checked only after the whole text was consumed, so "12abc" is malformed while a 20-digit
  // number is out of range.
  if (ec == std::errc::result_out_of_range) return NumberStatus::out_of_range;
  if (ec != std::errc{}) return NumberStatus::malformed;
  // out is written only on success; on any failure the caller's value is left as it was.
  out = v;
  return NumberStatus::ok;
}



// takes_value says whether the next argument is consumed as this action's value.
struct ActionName {
  const char* name;
  ActionKind kind;
  bool takes_value;
};

// Every action name the command line accepts. Lookup is by exact match, so the order here has no
// effect; only --randomize, --restart and --stats take no value.
constexpr ActionName kActions[] = {
    {"--load", ActionKind::load, true},       {"--size", ActionKind::size, true},
    {"--border", ActionKind::border, true},   {"--spacing", ActionKind::spacing, true},
    {"--stomata", ActionKind::stomata, true}, {"--randomize", ActionKind::randomize, false},
    {"--set", ActionKind::set, true},         {"--steps", ActionKind::steps, true},
    {"--restart", ActionKind::restart, false}, {"--save", ActionKind::save, true},
    {"--stats", ActionKind::stats, false},    {"--trace", ActionKind::trace, true},
    {"--every", ActionKind::every, true},     {"--png", ActionKind::png, true},
    {"--frames", ActionKind::frames, true},   {"--fields", ActionKind::fields, true},
    {"--save-state", ActionKind::save_state, true},
    {"--load-state", ActionKind::load_state, true},
    {"--phase", ActionKind::phase, true},
    {"--spread", ActionKind::spread, true},   {"--map", ActionKind::map, true},
    {"--stoma-values", ActionKind::stoma_values, true},
};

// Linear search; nullptr for a name not in the table, which parse_command_line reports as an
// unknown action.
const ActionName* find_action(std::string_view name) {
  for (const ActionName& a : kActions)
    if (name == a.name) return &a;
  return nullptr;
}

// Every message returned to the caller starts this way, so a message can be printed as it stands.
std::string prefixed(const std::string& message) { return "ombrisk-batch: " + message; }

// Reads a whole number in [low, high]; on failure returns why not.
std::optional<std::string> whole_in_range(const std::string& value, long long low,
                                          long long high, long long& out) {
  // Example: "--threads 2000" parses but exceeds 1024, giving "must be from 0 to 1024". On a range
  // failure out may already hold the refused value.
  const NumberStatus st = parse_whole(value, out);
  if (st == NumberStatus::malformed) return "not a whole number";
  if (st == NumberStatus::out_of_range || out < low || out > high)
    return "must be from " + std::to_string(low) + " to " + std::to_string(high);
  return std::nullopt;
}

// These names take a value and set a field of CommandLine instead of adding an action, so they may
// stand anywhere among the actions.
bool is_option(const std::string& name) {
  return name == "--seed" || name == "--threads" || name == "--summary" ||
         name == "--manifest" || name == "--row" || name == "--rows" ||
         name == "--open-threshold" || is_analysis_option(name);
}

// A row range "A-B" (inclusive) or a single row "N", rows from 1.
std::optional<std::string> read_rows(const std::string& value, bool range, long long& first,
                                     long long& last) {
  // The dash is searched from index 1, so a sign in front of the first number is not taken as the
  // separator. "3-7" gives a "3" and b "7". A single row "5" gives both a and b "5", so first and
  // last are both 5. "--row 3-5" is read whole and refused as not a whole number.
  const std::size_t dash = range ? value.find('-', 1) : std::string::npos;
  const std::string a = dash == std::string::npos ? value : value.substr(0, dash);
  const std::string b = dash == std::string::npos ? value : value.substr(dash + 1);
  if (range && dash == std::string::npos) return "expected FIRST-LAST, e.g. 1-40";
  if (auto err = whole_in_range(a, 1, INT_MAX, first)) return err;
  if (auto err = whole_in_range(b, 1, INT_MAX, last)) return err;
  // Example: "7-3" is refused here after both numbers passed their range checks.
  if (last < first) return "the last row comes before the first";
  return std::nullopt;
}

// Sets one CommandLine field from an option's value, or returns why not. A repeated --seed,
// --threads or --summary simply overwrites the earlier value.
std::optional<std::string> read_option(CommandLine& line, const std::string& name,
                                       const std::string& value) {
  long long v = 0;
  if (name == "--seed") {
    if (auto err = read_seed(value, line.seed)) return err;
    line.seed_given = true;
  } else if (name == "--threads") {
    if (auto err = whole_in_range(value, 0, kMaxThreads, v)) return err;
    line.threads = static_cast<int>(v);
  } else if (name == "--open-threshold") {
    // parse_real refuses infinities and NaN, so the threshold is always finite.
    if (!parse_real(value, line.open_threshold)) return "not a number";
  } else if (is_analysis_option(name)) {
    return read_analysis_option(line.analysis, name, value);
  } else if (name == "--summary") {
    line.summary = value;
  } else if (name == "--manifest") {
    line.manifest = value;
  } else {
    // The last branch handles --row and --rows, the only names is_option admits that reach it.
    // first_row stays 0 until a row is read, because read_rows accepts rows from 1, so a second
    // --row or --rows is caught here.
    if (line.first_row != 0) return "only one --row or --rows";
    return read_rows(value, name == "--rows", line.first_row, line.last_row);
  }
  return std::nullopt;
}

// Rules that need the whole line, tested after every argument was read. Returns an empty string
// when all hold, else a message that already has the prefix.
std::string check_combination(const CommandLine& line) {
  const bool manifest = !line.manifest.empty();
  if (manifest && line.first_row == 0)
    return prefixed("--manifest needs --row N or --rows FIRST-LAST");
  if (!manifest && line.first_row != 0) return prefixed("--row and --rows need --manifest");
  int row_steps = 0;
  for (const Action& a : line.actions) {
    if (!a.row_steps) continue;
    if (!manifest) return prefixed(a.text + ": only with --manifest");
    ++row_steps;
  }
  if (row_steps > 1) return prefixed("--steps row may be given once");
  // Each phase name is compared with those before it, so the first repeat in command-line order is
  // the one named.
  const std::vector<std::string> phases = phase_names(line);
  for (std::size_t i = 0; i < phases.size(); ++i)
    for (std::size_t k = 0; k < i; ++k)
      if (phases[i] == phases[k]) return prefixed("--phase " + phases[i] + " is given twice");
  // A manifest run, or one that writes only its summary, needs no action.
  if (line.actions.empty() && !manifest) return prefixed("no action given (see --help)");
  return {};
}

// A value must be there, and an argument that starts with "--" is the next
// option rather than a value.
bool value_present(const std::vector<std::string>& args, std::size_t i) {
  // Example: in "--seed --steps 10", --seed has no value and is refused rather than taking
  // "--steps". An empty argument also counts as missing. A single dash does not, so "-5" reaches
  // the number parser.
  return i < args.size() && !args[i].empty() && args[i].rfind("--", 0) != 0;
}

}  // namespace

// Uses the same sign rules as parse_whole. chars_format::general takes fixed and scientific forms
// but not hexadecimal. "inf" and "nan" parse but are then refused by isfinite, and overflow sets
// an error code, so out only ever receives finite values.
bool parse_real(const std::string& text, double& out) {
  std::string_view s(text);
  const bool plus = !s.empty() && s.front() == '+';
  if (plus) s.remove_prefix(1);
  if (s.empty() || (plus && s.front() == '-')) return false;
  const char* last = s.data() + s.size();
  double v = 0.0;
  const auto [end, ec] = std::from_chars(s.data(), last, v, std::chars_format::general);
  if (ec != std::errc{} || end != last || !std::isfinite(v)) return false;
  out = v;
  return true;
}

// Actions whose value is a file or directory name, kept in Action::file as typed; nothing is
// opened or checked here.
bool is_file_action(ActionKind kind) {
  switch (kind) {
    case ActionKind::load:
    case ActionKind::save:
    case ActionKind::trace:
    case ActionKind::png:
    case ActionKind::frames:
    case ActionKind::fields:
    case ActionKind::save_state:
    case ActionKind::load_state:
      return true;
    default:
      return false;
  }
}

bool is_phase_name(std::string_view name) { return plain_phase_name(name); }

// Names in command-line order, read from Action::file, where read_action_value stores a phase's
// name.
std::vector<std::string> phase_names(const CommandLine& line) {
  std::vector<std::string> names;
  for (const Action& a : line.actions)
    if (a.kind == ActionKind::phase) names.push_back(a.file);
  return names;
}

// Fills the action's fields from its value text, or returns why the text is refused. The phase
// case comes first because its name is checked, whereas file names are taken as they stand.
std::optional<std::string> read_action_value(Action& action, const std::string& value) {
  if (action.kind == ActionKind::phase) {
    if (!is_phase_name(value)) return "a phase name is letters, digits and _ (at most 64)";
    action.file = value;
    return std::nullopt;
  }
  if (is_file_action(action.kind)) {
    action.file = value;
    return std::nullopt;
  }
  switch (action.kind) {
    // Range is tested before the cast to int, so a value beyond int cannot wrap into an accepted
    // size. Example: "300" parses but fails is_lattice_side.
    case ActionKind::size: {
      const NumberStatus st = parse_whole(value, action.number);
      if (st == NumberStatus::malformed) return "not a whole number";
      if (st == NumberStatus::out_of_range || action.number < INT_MIN ||
          action.number > INT_MAX ||
          !is_lattice_side(static_cast<int>(action.number)))
        return "the size must be 50, 100, 200, 400 or 800";
      return std::nullopt;
    }
    case ActionKind::border:
      // Any int is accepted, negatives included; the bounds only refuse values too large for int.
      return whole_in_range(value, INT_MIN, INT_MAX, action.number);
    case ActionKind::spacing:
      if (!parse_real(value, action.value)) return "not a number";
      return std::nullopt;
    case ActionKind::stomata: {
      // A count below 0 or above the table's limit fails whatever the
      // lattice is, so it is refused here; the lattice's own limit is tested
      // when the action runs.
      const NumberStatus st = parse_whole(value, action.number);
      if (st == NumberStatus::malformed) return "not a whole number";
      if (st == NumberStatus::out_of_range || action.number < 0 ||
          action.number > kMaxStomata)
        return "Too many stomata!!";
      return std::nullopt;
    }
    case ActionKind::steps:
      // 0 steps is accepted; --every refuses 0, so K is at least 1.
      return whole_in_range(value, 0, INT_MAX, action.number);
    case ActionKind::every:
      return whole_in_range(value, 1, INT_MAX, action.number);
    case ActionKind::set: {
      // The text is split at the first '='. Example: "kepi=0.3" looks up kepi and parses "0.3".
      // "kepi=" leaves an empty number, which parse_real refuses.
      const std::size_t eq = value.find('=');
      if (eq == std::string::npos) return "expected NAME=VALUE";
      const SettableField* f = find_field(std::string_view(value).substr(0, eq));
      if (f == nullptr) return "unknown field " + value.substr(0, eq);
      action.field = f;
      const std::string number = value.substr(eq + 1);
      if (f->kind == FieldKind::flag) {
        // A flag is written as a whole number: "1.0" and "1e0" are refused.
        long long v = 0;
        // Text that is not a whole number becomes -1 and is then judged by field_value_error like
        // any other value.
        if (parse_whole(number, v) != NumberStatus::ok) v = -1;
        action.value = static_cast<double>(v);
      } else if (!parse_real(number, action.value)) {
        return "not a number";
      }
      const std::string error = field_value_error(*f, action.value);
      if (!error.empty()) return error;
      return std::nullopt;
    }
    case ActionKind::spread: {
      // NAME=KIND:MEAN:SD or NAME=KIND:MEAN:SD:SEED
      const std::size_t eq = value.find('=');
      if (eq == std::string::npos) return "expected NAME=KIND:MEAN:SD[:SEED]";
      action.parameter = value.substr(0, eq);
      const SettableField* f = find_field(action.parameter);
      // The field must exist and be one that varies by stoma; the message lists those that do.
      if (!f || f->varies != FieldVaries::by_stoma) {
        return action.parameter + " cannot vary by stoma (" +
               varying_field_names(FieldVaries::by_stoma) + " can)";
      }
      std::vector<std::string> parts;
      std::size_t from = eq + 1;
      // Each ':' ends a part, and the text after the last one is the final part. "normal:1::2"
      // thus gives four parts, with an empty third part that parse_real refuses.
      for (std::size_t colon; (colon = value.find(':', from)) != std::string::npos; from = colon + 1)
        parts.push_back(value.substr(from, colon - from));
      parts.push_back(value.substr(from));
      if (parts.size() != 3 && parts.size() != 4) return "expected NAME=KIND:MEAN:SD[:SEED]";
      if (parts[0] != "normal" && parts[0] != "lognormal")
        return "the distribution is normal or lognormal, not " + parts[0];
      action.log_normal = parts[0] == "lognormal";
      // Set before the mean and sd are checked; if either is refused, the whole parse fails
      // anyway.
      action.file = value.substr(eq + 1);  // as given, for the summary
      if (!parse_real(parts[1], action.value)) return "the mean is not a number";
      if (!parse_real(parts[2], action.spread_sd) || action.spread_sd < 0.0)
        return "the sd must be a number, 0 or more";
      action.number = 0;
      if (parts.size() == 4) {
        if (auto e = whole_in_range(parts[3], 0, UINT32_MAX, action.number))
          return "the seed: " + *e;
      }
      return std::nullopt;
    }
    case ActionKind::map: {
      // Only the name is checked, and it must be a field that varies by cell; the .npy file is not
      // opened here.
      const std::size_t eq = value.find('=');
      if (eq == std::string::npos) return "expected NAME=FILE.npy";
      action.parameter = value.substr(0, eq);
      const SettableField* f = find_field(action.parameter);
      if (!f || f->varies != FieldVaries::by_cell) {
        return action.parameter + " cannot be a map (" +
               varying_field_names(FieldVaries::by_cell) + " can)";
      }
      action.file = value.substr(eq + 1);
      return std::nullopt;
    }
    case ActionKind::stoma_values: {
      // NAME=FILE.npy when NAME may vary by stoma, otherwise a CSV file.
      const std::size_t eq = value.find('=');
      // Only a prefix that names a by-stoma field splits the value. "Jmax=v.npy" gives parameter
      // Jmax and file v.npy, while "x=y.csv" with x not such a field is the CSV file "x=y.csv". An
      // empty parameter marks the CSV form.
      const SettableField* f = eq == std::string::npos ? nullptr : find_field(value.substr(0, eq));
      action.parameter.clear();
      action.file = value;
      if (f && f->varies == FieldVaries::by_stoma) {
        action.parameter = value.substr(0, eq);
        action.file = value.substr(eq + 1);
      }
      // Catches both an empty value and "Jmax=" with nothing after the '='.
      if (action.file.empty()) return "expected FILE.csv or NAME=FILE.npy";
      return std::nullopt;
    }
    default:  // no value, or a file name, taken above
      return std::nullopt;
  }
}

// The range is the whole of std::uint32_t, so the cast below keeps the value exactly.
std::optional<std::string> read_seed(const std::string& value, std::uint32_t& seed) {
  long long v = 0;
  if (auto err = whole_in_range(value, 0, 4294967295LL, v)) return err;
  seed = static_cast<std::uint32_t>(v);
  return std::nullopt;
}

bool manifest_column_action(std::string_view column, Action& action) {
  static constexpr std::pair<std::string_view, ActionKind> kColumns[] = {
      {"size", ActionKind::size},       {"border", ActionKind::border},
      {"spacing", ActionKind::spacing}, {"stomata", ActionKind::stomata},
      {"steps", ActionKind::steps},
  };
  for (const auto& [name, kind] : kColumns) {
    if (column == name) {
      action.kind = kind;
      return true;
    }
  }
  if (column == "stoma_values") {
    action.kind = ActionKind::stoma_values;
    return true;
  }
  // NAME.spread and NAME.map, for a field that may vary so.
  const std::size_t dot = column.rfind('.');
  if (dot != std::string_view::npos) {
    const SettableField* f = find_field(column.substr(0, dot));
    const std::string_view what = column.substr(dot + 1);
    if (f && what == "spread" && f->varies == FieldVaries::by_stoma) {
      action.kind = ActionKind::spread;
      // The parameter is the field's own name from the table, not the column text.
      action.parameter = std::string(f->name);
      return true;
    }
    if (f && what == "map" && f->varies == FieldVaries::by_cell) {
      action.kind = ActionKind::map;
      action.parameter = std::string(f->name);
      return true;
    }
  }
  // A column like "Jmax.map" whose field cannot vary by cell falls through to here and becomes set
  // only if the whole text is a field name.
  if (find_field(column) == nullptr) return false;
  action.kind = ActionKind::set;
  return true;
}

// pictures says whether --png and --frames may be used. The three scans give --help priority over
// --version over --list-fields wherever they stand, and ahead of any error in the other arguments.
ParseResult parse_command_line(const std::vector<std::string>& args, bool pictures) {
  ParseResult result;
  CommandLine& line = result.line;
  for (const std::string& a : args) {
    if (a == "--help") {
      line.help = true;
      return result;
    }
  }
  for (const std::string& a : args) {
    if (a == "--version") {
      line.version = true;
      return result;
    }
  }
  for (const std::string& a : args) {
    if (a == "--list-fields") {
      line.list_fields = true;
      return result;
    }
  }

  // i is advanced past each consumed value by ++i, so a value is never read again as a name.
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& name = args[i];
    if (is_option(name)) {
      if (!value_present(args, i + 1)) {
        result.error = prefixed(name + " needs a value");
        return result;
      }
      if (auto err = read_option(line, name, args[++i])) {
        result.error = prefixed(name + " " + args[i] + ": " + *err);
        return result;
      }
      continue;
    }

    const ActionName* known = find_action(name);
    if (known == nullptr) {
      // A name starting with "--" is an unknown action; anything else is a stray word, such as a
      // value given to --stats, which takes none.
      result.error = name.rfind("--", 0) == 0 ? prefixed("unknown action " + name)
                                              : prefixed("unexpected argument " + name);
      return result;
    }
    if (!pictures && (known->kind == ActionKind::png || known->kind == ActionKind::frames)) {
      result.error = prefixed(name + ": pictures are not available in this build (it has no Qt)");
      return result;
    }
    Action action;
    action.kind = known->kind;
    action.text = name;
    if (known->takes_value) {
      if (!value_present(args, i + 1)) {
        result.error = prefixed(name + " needs a value");
        return result;
      }
      const std::string& value = args[++i];
      // The action as typed, e.g. "--steps 2000", used in error messages.
      action.text += " " + value;
      // "--steps row" stores no number; row_steps marks it, and check_combination refuses it
      // without --manifest or when given twice.
      if (known->kind == ActionKind::steps && value == "row") {
        action.row_steps = true;
      } else if (auto err = read_action_value(action, value)) {
        result.error = prefixed(action.text + ": " + *err);
        return result;
      }
    }
    line.actions.push_back(std::move(action));
  }

  // Combination rules are tested only when every argument parsed, so a parse error is reported
  // first. result.line is returned filled even when an error is set.
  result.error = check_combination(line);
  return result;
}

namespace {

// The part of the help before the --analysis text; usage_text puts the analysis help between this
// and usage_tail.
std::string usage_head() {
  return R"(Usage: ombrisk-batch [OPTION...] ACTION...
       ombrisk-batch --manifest FILE --row N|--rows A-B [OPTION...] [ACTION...]

Runs the stomata lattice model without a window. The model starts as the
window starts it (100 x 100 lattice, the ten start-up stomata, step 0, every
p 0); the generator is seeded with --seed (default: the time in seconds).
The actions then run in the order given; each may appear any number of times.

Options:
  --seed N            seed of the random generator, 0 to 4294967295
  --threads N         threads a time step may use (0: the model chooses);
                      results are the same for every N
  --summary FILE      at the end of the run, append one CSV row to FILE (the
                      header first when FILE is new or empty): version,
                      exit_status, manifest_row, seed, rows, cols, stomata,
                      stomata_placed (those the last random placement put
                      by its spacing rule; one that ran out of attempts
                      piles the rest on one cell), border, spacing, every
                      field of --set (and where the run varies the leaf
                      NAME.spread, NAME.map and stoma_values: the spreads,
                      maps and value files it used), open_threshold,
                      steps_run, step, mean_j, total_j, open_fraction,
                      mean_p, p_min, p_max, diverged (0 or 1),
                      diverged_step, then those of --analysis, then the
                      manifest's own columns
  --open-threshold J  a stoma counts as open when its J is above J
                      (default: Jmax / 2)
)";
}

// (--analysis and its settings come between the two.)
std::string usage_tail() {
  // Built by concatenation: the --set help from set_action_help is spliced in after "--set
  // NAME=VALUE", and kDivergedBelow is printed as an int.
  return R"(  --manifest FILE     take runs from the rows of a CSV file (see Manifests)
  --row N             run row N of the manifest (rows from 1: the first line
                      after the header)
  --rows FIRST-LAST   run rows FIRST to LAST, both included, each as a fresh
                      run in this one process, one summary row each
  --version           the program's version
  --list-fields       the fields of --set and the placement settings as JSON:
                      name, group, kind, meaning, start value, allowed
                      values, whether the data file keeps it, the action
                      that sets it
  --help              this text

Actions:
  --load FILE         take the header and the stomata of a data file;
                      every p 0, step 0
  --size N            N x N lattice (50, 100, 200, 400 or 800), ten stomata
                      placed at random, step 0
  --border N          border kept free by random placement
  --spacing X         least distance between stomata placed at random
  --stomata N         N stomata placed at random, then the lattice rebuilt
                      (step 0, every p 0)
  --randomize         the present stomata placed anew, then the lattice rebuilt
  --set NAME=VALUE    )" + set_action_help(22, 78) + R"(  --steps N           N time steps
  --spread NAME=KIND:MEAN:SD[:SEED]
                      each stoma its own NAME (a field that --list-fields
                      says varies by stoma) drawn from KIND normal or
                      lognormal, redrawn until valid
  --map NAME=FILE.npy NAME (one that varies by cell) cell by cell from a 2-D
                      float64 .npy of the lattice's shape
  --stoma-values FILE.csv
                      each stoma its own value of every parameter the CSV
                      file's header names (those that vary by stoma), one
                      row a stoma in the table's order
  --stoma-values NAME=FILE.npy
                      each stoma its own NAME from a 1-D float64 .npy
  --restart           rebuild the lattice: step 0, every p 0, stomata kept
  --save FILE         write the model to a data file
  --save-state FILE   write the whole state to FILE (.npz: p, the stomata,
                      the generator, every field, exactly), from which a
                      run goes on bit for bit
  --load-state FILE   take the whole state of a state file, its step, the
                      generator and the run's record so far included
  --phase NAME        a protocol phase NAME begins here (the one before ends):
                      at its end (the next --phase or the end of the run)
                      the summary takes NAME.step, NAME.mean_j,
                      NAME.total_j, NAME.open_fraction, NAME.mean_p,
                      NAME.p_min and NAME.p_max; a manifest column
                      NAME.FIELD sets FIELD as the phase begins
  --stats             print: step mean_p p_display_min p_display_max
                      j_display_min j_display_max
  --trace FILE        from here on, write a CSV line to FILE every K-th step:
                      step,mean_p,p_min,p_max,j_min,j_max (as --stats), then
                      mean_j,total_j,open_fraction (J of the stomata),
                      lattice_p_min,lattice_p_max (over the lattice),
                      diverged (0 or 1), then those of --analysis
  --png FILE          write the picture the window shows for the model now
                      (lattice, stomata, legend and status line) as a PNG
  --frames DIR        from here on, write the picture every K-th step as
                      DIR/frame_NNNNNN.png (N: the step, six digits or more),
                      until the lattice is rebuilt (--load, --load-state,
                      --size, --stomata, --randomize, --restart); DIR is made if
                      it is missing
  --fields FILE.npy   from here on, p at every K-th step as a float64 array
                      (frames, rows, cols) in FILE.npy, the stomata's J at
                      the same steps as (frames, stomata) in FILE_j.npy, and
                      FILE.json with the parameters, the seed, the stoma
                      positions and the frames' steps; until the lattice is
                      rebuilt (as --frames) or the run ends
  --every K           the K of --trace, --frames and --fields from here on
                      (default 1): lines, pictures and frames at the steps
                      whose number is a multiple of K

A run whose lattice diverges (a p not finite or below )" +
         std::to_string(static_cast<int>(kDivergedBelow)) + R"() is reported
once on standard error with the step after which it happened; the run goes
on and its exit status does not change.

Manifests: the header names the columns; seed, size, border, spacing,
stomata, steps and the fields of --set are settings, and so are NAME.spread
(KIND:MEAN:SD[:SEED], as --spread NAME=...), NAME.map (FILE.npy, as --map
NAME=...) and stoma_values (as --stoma-values); every other column (ids,
replicates) is carried through to the summary row unchanged. An empty
cell leaves that setting as the start-up model has it. Each row runs from the
start-up model: the row's size, border, spacing and stomata in that order,
its fields (as --set), its spreads, maps and values, then the actions of the
command line, with
"--steps row" standing for the row's steps (without it, they run last). The
seed is the row's, else --seed's, else the time. In the file names of the
actions and of --summary, {row} stands for the row number and {NAME} for
the row's value in column NAME; such a value may not be empty, ".", ".."
or hold a path separator or NUL, and no two rows may get one file name to
write. The whole manifest is checked before anything runs (a line may be at
most 1 MiB): a bad value stops the program with status 2, naming the row
and the column. With several rows every row runs; the status is the first
file error (1) or refusal (2) among them, else 3 if a placement ran out of
attempts, else 0.

Exit status: 0 done (a diverged run included); 1 a file could not be read,
was refused or could not be written; 2 a bad command line or manifest, or
too many stomata; 3 a random placement ran out of attempts (the run went on).

Pictures are drawn without a display (Qt's offscreen platform), in the
window's default font.

Example: mean p after 2000 steps for several stomata counts
  for n in 100 400 1600; do
    printf '%s ' "$n"
    ombrisk-batch --seed 7 --size 200 --spacing 3 --stomata "$n" \
                  --steps 2000 --stats
  done

Example: a sweep over kepi from a manifest, one summary row per run
  printf '%s\n' id,seed,size,stomata,kepi,steps a,5,50,20,0.2,2000 \
                b,5,50,20,0.3,2000 > m.csv
  ombrisk-batch --manifest m.csv --rows 1-2 --summary sweep.csv \
                --every 100 --trace 'trace_{id}.csv'
)";
}

}  // namespace

// The full --help text: head, the --analysis options, then the tail.
std::string usage_text() { return usage_head() + analysis_usage() + usage_tail(); }

}  // namespace ombrisk::batch
