// The command line of ombrisk-batch, read completely before anything runs so
// that a malformed action stops the program before the model is touched.
#pragma once

#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "batch/analysis_columns.h"
#include "model/fields.h"

namespace ombrisk::batch {

enum class ActionKind {
  load,       // file
  size,       // number: 50, 100, 200, 400 or 800
  border,     // number
  spacing,    // value
  stomata,    // number
  randomize,
  set,        // field, value
  steps,      // number
  restart,
  save,       // file
  stats,
  trace,      // file
  every,      // number
  png,        // file
  frames,     // folder
  fields,     // file
  save_state,  // file
  load_state,  // file
  phase,       // name (in `file`): a protocol phase begins, the one before ends
  spread,     // parameter, distribution: each stoma's own value drawn
  map,        // field, file: a per-cell map from a .npy file
  stoma_values,  // file, and a parameter for a .npy: per-stoma values from a file
};

// Whether the action's value names a file or folder (whose name a
// manifest's placeholders may fill).
bool is_file_action(ActionKind kind);

struct Action {
  ActionKind kind = ActionKind::restart;
  std::string file;        // load, save, trace, png, the states; the folder of frames
  long long number = 0;    // size, border, stomata, steps, every
  double value = 0.0;      // spacing, set
  const SettableField* field = nullptr;  // set
  std::string text;        // the action as typed, e.g. "--steps 100", for messages
  bool row_steps = false;  // steps: "--steps row", the manifest row's own steps
  // spread: `parameter` from a normal (or log-normal) with mean `value` and
  // sd `spread_sd`, seeded by `number` (`file`: KIND:MEAN:SD[:SEED] as
  // given); map: `parameter` from `file`;
  // stoma_values: `parameter` from the .npy `file`, or (parameter empty)
  // every column of the CSV `file`.
  std::string parameter;
  bool log_normal = false;
  double spread_sd = 0.0;
};

struct CommandLine {
  bool help = false;
  bool version = false;
  bool list_fields = false;
  bool seed_given = false;
  std::uint32_t seed = 0;
  int threads = 0;  // 0: the model chooses
  double open_threshold = std::numeric_limits<double>::quiet_NaN();  // NaN: Jmax / 2
  AnalysisSettings analysis;  // --analysis and its settings
  std::string summary;   // --summary FILE, empty when not given
  std::string manifest;  // --manifest FILE, empty when not given
  long long first_row = 0;  // --row N or --rows A-B: rows A to B of the manifest, from 1
  long long last_row = 0;
  std::vector<Action> actions;
};

struct ParseResult {
  CommandLine line;
  std::string error;  // one line, empty when the command line is good
};

// Reads the arguments after the program name. The options (--seed,
// --threads, --summary, --manifest, --row, --rows, --open-threshold) may stand
// anywhere; the actions keep their order. With --help, --version or
// --list-fields anywhere the rest is not looked at. Without `pictures` (a build that cannot draw them) --png and
// --frames are refused.
ParseResult parse_command_line(const std::vector<std::string>& args, bool pictures = true);

// Fills the value of an action of the given kind from its text; returns why
// the value is refused (e.g. "not a whole number") or nothing. The manifest
// reads its cells through this, so a cell takes what the action takes.
std::optional<std::string> read_action_value(Action& action, const std::string& value);

// A finite decimal number with a point as separator, optionally signed, in
// full: "1e-3", "-2.5", ".5". Infinities and NaN are refused.
bool parse_real(const std::string& text, double& out);

// Reads a seed, a whole number from 0 to 4294967295, as --seed takes it (and
// a manifest's seed column); returns why it is refused or nothing.
std::optional<std::string> read_seed(const std::string& value, std::uint32_t& seed);

// The action for a manifest column: size, border, spacing, stomata, steps,
// a settable field (a --set), NAME.spread (a --spread of NAME, the cell
// KIND:MEAN:SD[:SEED]), NAME.map (a --map of NAME, the cell its file) or
// stoma_values (a --stoma-values); false for any other name.
bool manifest_column_action(std::string_view column, Action& action);

// Whether `name` may name a phase: letters, digits and _, at most 64.
bool is_phase_name(std::string_view name);

// The names of the command line's --phase actions, in order.
std::vector<std::string> phase_names(const CommandLine& line);

// The text --help prints.
std::string usage_text();

}  // namespace ombrisk::batch
