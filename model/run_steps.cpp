/*
 * Runs up to n steps under the shared step limit and one of three divergence watches, adding each
 * step both to the model's step counter and to the returned StepRun.
 */
#include "model/run_steps.h"

#include <cmath>

#include "model/observables.h"
#include "model/time_step.h"

namespace ombrisk {

long long steps_left(const ModelState& m) {
  // This is computed in long long so INT_MAX minus a negative step cannot overflow; at step 0 it
  // is 2147483647.
  return static_cast<long long>(kLastStep) - m.step;
}

StepRun run_steps(ModelState& m, long long n, DivergenceWatch watch) {
  StepRun run;
  for (; run.steps_run < n; ++run.steps_run) {
    // The limit is checked before each step, so a run that starts at kLastStep runs none and
    // reports at_step_limit.
    if (m.step >= kLastStep) {
      run.at_step_limit = true;
      break;
    }
    switch (watch) {
      case DivergenceWatch::none:
        advance_step(m);
        // The counter moves after the step, so diverged_at below names the step just finished.
        m.step += 1;
        break;
      case DivergenceWatch::display_bound: {
        advance_step(m);
        m.step += 1;
        const double low = m.display.p_display_min;
        if (low < kDivergedBelow || std::isnan(low)) {
          run.diverged_at = m.step;
          // Returning skips the loop's own increment, so the diverged step is counted here.
          ++run.steps_run;
          return run;
        }
        break;
      }
      case DivergenceWatch::lattice: {
        const bool diverged = advance_step_watching(m);
        m.step += 1;
        if (diverged) {
          run.diverged_at = m.step;
          // From here the run goes on unwatched, keeping the first diverged step.
          watch = DivergenceWatch::none;
        }
        break;
      }
    }
  }
  return run;
}

}  // namespace ombrisk
