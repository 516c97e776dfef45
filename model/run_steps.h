// The model's clock: runs of steps counted in `step`, with the one step limit
// and the divergence rules every front-end shares.
#pragma once

#include <climits>

#include "model/model_state.h"

namespace ombrisk {

// The step counter cannot go past this: a run ends on the last step it can
// count (a small lattice gets there within hours).
inline constexpr int kLastStep = INT_MAX;

// How many more steps the counter can count.
long long steps_left(const ModelState& m);

enum class DivergenceWatch {
  none,
  // The window's full-speed rule: the run stops after a step that leaves the
  // lower p display bound NaN or below kDivergedBelow. With the p range fixed
  // by hand that bound is the user's own.
  display_bound,
  // The lattice itself, a p not finite or below kDivergedBelow (the answer of
  // lattice_diverged, read from the step's statistics): the first step after
  // which it holds is reported and the run goes on. Once a run is known to
  // have diverged, the caller stops watching.
  lattice,
};

struct StepRun {
  long long steps_run = 0;
  bool at_step_limit = false;  // the counter was full before all n steps ran
  int diverged_at = -1;        // the step after which divergence was seen, or -1
};

// Runs up to `n` steps (none for n <= 0), adding each to `step`. Stops early
// when the counter is full, and under DivergenceWatch::display_bound after
// the first diverged step.
StepRun run_steps(ModelState& m, long long n, DivergenceWatch watch = DivergenceWatch::none);

}  // namespace ombrisk
