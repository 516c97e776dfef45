/*
 * Runs the command line's actions once, or once per manifest row, each on a fresh model started
 * from its own seed, and folds the runs' exit statuses into one. run_program chooses the seed and
 * the list of runs. run_one starts a model, drives it through run_actions and, when a summary file
 * is named, appends the header and the run's row to it. combined_status keeps the status that
 * decides the program's exit.
 */
#include "batch/program.h"

#include <algorithm>

#include "batch/batch_run.h"
#include "batch/manifest.h"
#include "batch/summary.h"
#include "model/commands.h"
#include "model/model_state.h"
#include "model/random.h"

namespace ombrisk::batch {

namespace {

struct OneRun {
  std::uint32_t seed = 0;
  long long row = 0;
  // Points into the command line's actions or into a manifest row's, and both outlive the run.
  const std::vector<Action>* actions = nullptr;
  std::string summary;
  std::vector<std::string> extra_columns;
  std::vector<std::string> extra_values;
  bool leaf_columns = false;
};

int run_one(const CommandLine& line, const ProgramOutput& output, const OneRun& one) {
  ModelState m;
  Random random;
  start_model(m, random, one.seed);
  RunOutput run{output.out, output.err, output.progress};
  run.observe.open_threshold = line.open_threshold;
  run.analysis = line.analysis;
  run.seed = one.seed;
  // Row 0 means the run is not from a manifest, so a single run's messages carry no row label.
  if (one.row > 0) run.label = "row " + std::to_string(one.row) + ": ";
  RunFacts facts;
  int status = run_actions(m, random, *one.actions, run, &facts);
  if (one.summary.empty()) return status;

  RunRecord record;
  record.status = status;
  // The summary's seed is the one the run reported in its facts, not one.seed.
  record.seed = facts.seed;
  record.manifest_row = one.row;
  record.facts = facts;
  record.observe = run.observe;
  record.analysis = line.analysis;
  record.extra_columns = one.extra_columns;
  record.extra_values = one.extra_values;
  record.phases = phase_names(line);
  record.leaf_columns = one.leaf_columns;
  // The header is passed with every append, so that a new or empty file gets it and a file with
  // other columns is refused.
  const std::string error = append_summary(
      one.summary,
      summary_header(one.extra_columns, line.analysis, record.phases, record.leaf_columns),
      summary_row(m, record));
  if (!error.empty()) {
    output.err << error << '\n';
    status = kExitFileError;  // a file error decides the status, as in a run
  }
  return status;
}

// A file error or a refusal (1, 2) that came first stands; otherwise a
// placement that ran out of attempts (3) shows.
int combined_status(int so_far, int row) {
  if (so_far == kExitFileError || so_far == kExitUsage) return so_far;
  if (row == kExitFileError || row == kExitUsage) return row;
  return std::max(so_far, row);
}

}  // namespace

int run_program(const CommandLine& line, ProgramOutput output) {
  // Without a given seed the clock's is used, and in a manifest every row that gives no seed of
  // its own shares this one.
  const std::uint32_t seed = line.seed_given ? line.seed : output.clock_seed;
  if (line.manifest.empty()) {
    return run_one(line, output,
                   {seed, 0, &line.actions, line.summary, {}, {}, varies_leaf(line.actions)});
  }

  bool unreadable = false;
  std::vector<ManifestRun> runs;
  const std::string error = manifest_runs(line, runs, unreadable);
  if (!error.empty()) {
    output.err << error << '\n';
    return unreadable ? kExitFileError : kExitUsage;
  }
  int status = kExitDone;
  for (const ManifestRun& r : runs) {
    const OneRun one{r.seed_given ? r.seed : seed, r.row, &r.actions, r.summary,
                     r.extra_columns, r.extra_values,
                     r.leaf_columns || varies_leaf(line.actions)};
    // Every row runs even after one fails; only the combined status remembers the failure.
    status = combined_status(status, run_one(line, output, one));
  }
  return status;
}

}  // namespace ombrisk::batch
