// The model's clock: runs of steps, the step limit and the divergence rules.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "model/commands.h"
#include "model/observables.h"
#include "model/run_steps.h"
#include "model/time_step.h"

namespace {

using namespace ombrisk;

ModelState started(int side, int stomata, double kepi) {
  ModelState m;
  Random random;
  start_model(m, random, 5);
  resize_to_dimension(m, random, side);
  place_new_stomata(m, random, stomata);
  m.params.kepi = kepi;
  restart_lattice(m);
  return m;
}

template <typename T>
bool same_bits(const std::vector<T>& a, const std::vector<T>& b) {
  return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * sizeof(T)) == 0;
}

// p, J and the display bounds bit for bit (NaN included), and the step.
bool same_bits(const ModelState& a, const ModelState& b) {
  const std::vector<double> bounds_a{a.display.p_display_min, a.display.p_display_max,
                                     a.display.j_display_min, a.display.j_display_max};
  const std::vector<double> bounds_b{b.display.p_display_min, b.display.p_display_max,
                                     b.display.j_display_min, b.display.j_display_max};
  return same_bits(a.p_current.values, b.p_current.values) &&
         same_bits(a.stomata.stoma_j, b.stomata.stoma_j) && same_bits(bounds_a, bounds_b) &&
         a.step == b.step;
}

TEST(RunSteps, CountsEachStepAndGivesThePlainStepsBits) {
  ModelState run = started(50, 40, 0.1);
  ModelState plain = run;
  const StepRun r = run_steps(run, 37);
  for (int i = 0; i < 37; ++i) advance_step(plain);
  plain.step = 37;
  EXPECT_EQ(r.steps_run, 37);
  EXPECT_FALSE(r.at_step_limit);
  EXPECT_EQ(r.diverged_at, -1);
  EXPECT_TRUE(same_bits(run, plain));
  EXPECT_EQ(run_steps(run, 0).steps_run, 0);
  EXPECT_EQ(run_steps(run, -5).steps_run, 0);
  EXPECT_EQ(run.step, 37);
}

TEST(RunSteps, StopsOnTheLastStepTheCounterCanCount) {
  ModelState m = started(50, 10, 0.1);
  m.step = kLastStep - 3;
  EXPECT_EQ(steps_left(m), 3);
  const StepRun r = run_steps(m, 10);
  EXPECT_EQ(r.steps_run, 3);
  EXPECT_TRUE(r.at_step_limit);
  EXPECT_EQ(m.step, kLastStep);
  EXPECT_EQ(steps_left(m), 0);
  const ModelState before = m;
  const StepRun none = run_steps(m, 1);
  EXPECT_EQ(none.steps_run, 0);
  EXPECT_TRUE(none.at_step_limit);
  EXPECT_TRUE(same_bits(m, before));
}

// The window's rule reads the lower display bound: with the automatic range
// that is the lattice's least p, with a fixed range the user's own bound.
TEST(RunSteps, TheWindowsRuleStopsAfterTheFirstDivergedStep) {
  ModelState m = started(50, 20, 0.3);
  const StepRun r = run_steps(m, 5000, DivergenceWatch::display_bound);
  ASSERT_GT(r.diverged_at, 1);
  EXPECT_EQ(r.steps_run, r.diverged_at);
  EXPECT_EQ(m.step, r.diverged_at);
  const double low = m.display.p_display_min;
  EXPECT_TRUE(low < kDivergedBelow || std::isnan(low));

  ModelState fixed = started(50, 20, 0.1);
  fixed.display.auto_p_range = 0;
  fixed.display.p_display_min = kDivergedBelow - 1.0;
  const StepRun one = run_steps(fixed, 100, DivergenceWatch::display_bound);
  EXPECT_EQ(one.steps_run, 1);
  EXPECT_EQ(one.diverged_at, 1);
  EXPECT_FALSE(lattice_diverged(fixed));
}

// The lattice watch reports the first diverged step once, runs on, and leaves
// the model as the plain steps do, a fixed p range included.
TEST(RunSteps, TheLatticeWatchReportsOnceAndChangesNoBit) {
  for (const int auto_range : {1, 0}) {
    ModelState watched = started(50, 20, 0.3);
    watched.display.auto_p_range = auto_range;
    ModelState plain = watched;
    const StepRun r = run_steps(watched, 3000, DivergenceWatch::lattice);
    EXPECT_EQ(r.steps_run, 3000);
    int first = -1;
    for (int i = 0; i < 3000; ++i) {
      run_steps(plain, 1);
      if (first < 0 && lattice_diverged(plain)) first = plain.step;
    }
    ASSERT_GT(first, 1) << auto_range;
    EXPECT_EQ(r.diverged_at, first) << auto_range;
    EXPECT_TRUE(same_bits(watched, plain)) << auto_range;
  }
}

}  // namespace
