// Runs the actions of an ombrisk-batch command line on a model, doing to it
// what the window's commands and dialogs do. Writes to the given streams, so
// the program and the tests call the same code.
#pragma once

#include <cstdint>
#include <ostream>
#include <map>
#include <string>
#include <vector>

#include "batch/analysis_columns.h"
#include "batch/command_line.h"
#include "datafile/state_file.h"
#include "model/model_state.h"
#include "model/observables.h"
#include "model/random.h"

namespace ombrisk::batch {

inline constexpr int kExitDone = 0;
inline constexpr int kExitFileError = 1;
inline constexpr int kExitUsage = 2;
inline constexpr int kExitPlacementFailed = 3;

struct RunOutput {
  std::ostream& out;    // --stats lines
  std::ostream& err;    // messages, progress
  bool progress = false;  // show the progress line of long --steps runs on `err`
  ObservableSettings observe{};  // the open threshold of --trace lines
  std::uint32_t seed = 0;        // named in the JSON of --fields
  std::string label{};           // before the divergence message, e.g. "row 3: "
  AnalysisSettings analysis{};   // the measures added to --trace lines
};

// What a run did, for its summary row.
struct RunFacts {
  std::uint32_t seed = 0;  // the run's seed: the output's, or a loaded state's
  long long steps_run = 0;
  int diverged_step = -1;  // the first step after which the lattice had diverged; -1: never
  LeafSamples samples;  // with --analysis oscillation or response, since the lattice was built
  // How many of the present stomata the last random placement put by its
  // spacing rule (one that ran out of attempts piles the rest on one cell);
  // -1 when the stomata were given (the start-up ones, a loaded file's).
  int stomata_placed = -1;
  std::vector<PhaseEnd> phases;  // the protocol phases ended, in order
  std::string open_phase;        // the phase under way (ended by finish)
  // Where the leaf's variation came from, by summary column (leaf_columns in
  // summary.h): "Jmax.spread" the spread drawn, "kin.map" the map's file,
  // "stoma_values" the file of per-stoma values.
  std::map<std::string, std::string> leaf;
};

// Whether the actions give the leaf spreads, maps or per-stoma values.
bool varies_leaf(const std::vector<Action>& actions);

// Runs the actions in order. Stops at the first file error (1) or refused
// stomata count (2); a placement that runs out of attempts is reported and
// the run goes on, ending with 3. The first step after which the lattice has
// diverged is reported once on `err`; the run goes on and its status is not
// changed by it. Files being written (--trace, --fields) are completed
// whichever way the run ends; a trace that cannot be written is cut back to
// its last whole line. Returns the exit status.
int run_actions(ModelState& m, Random& random, const std::vector<Action>& actions,
                RunOutput output, RunFacts* facts = nullptr);

// What one --trace line holds: the numbers, taken after a step, apart from
// their text, so a run can keep them and format many lines at once.
struct TraceRecord {
  int step = 0;
  double mean_p = 0.0;
  double p_display_min = 0.0, p_display_max = 0.0;
  double j_display_min = 0.0, j_display_max = 0.0;
  Observables leaf;
  LatticeValues lattice;  // the --analysis measures that are on
};
TraceRecord trace_record(const ModelState& m, const ObservableSettings& settings,
                         const AnalysisSettings& analysis = {});

// The --trace header and one line.
std::string trace_header(const AnalysisSettings& analysis = {});
void append_trace_line(std::string& text, const TraceRecord& record,
                       const AnalysisSettings& analysis = {});
std::string trace_line(const ModelState& m, const ObservableSettings& settings);

}  // namespace ombrisk::batch
