// The step's choice of vector level: what OMBRISK_STEP_VECTOR may say, how a
// trial picks the fastest level from the times it is given, and that a run
// whose steps change level as the trials go gives the bits of a run on one
// level. (That every level gives the same bits is test_time_step's.)
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

#include "model/model_state.h"
#include "model/step/level_trial.h"
#include "model/step/path_choice.h"
#include "model/step/processor.h"
#include "model/step/step_rows.h"
#include "model/time_step.h"

namespace {

using namespace ombrisk;
using step_detail::LevelTrial;
using step_detail::SimdLevel;

TEST(PathChoice, EnvironmentValues) {
  EXPECT_EQ(step_detail::parse_step_vector("plain"), SimdLevel::plain);
  EXPECT_EQ(step_detail::parse_step_vector("sse2"), SimdLevel::sse2);
  EXPECT_EQ(step_detail::parse_step_vector("avx2"), SimdLevel::avx2);
  EXPECT_EQ(step_detail::parse_step_vector("avx512"), SimdLevel::avx512);
  EXPECT_EQ(step_detail::parse_step_vector("fastest"), SimdLevel::automatic);
  EXPECT_EQ(step_detail::parse_step_vector(""), SimdLevel::automatic);
  for (const char* bad : {"AVX2", "avx", "avx-512", " sse2", "widest", "4"}) {
    EXPECT_FALSE(step_detail::parse_step_vector(bad).has_value()) << bad;
  }
}

using step_detail::LevelTrials;
using step_detail::TrialKey;

TrialKey shape(int rows, unsigned varies = 0) { return TrialKey{rows, 50, 1, varies}; }

// Steps the trial for `key` to its end with each level taking the given
// time; returns the levels it handed out, in order.
std::vector<SimdLevel> run_trial(LevelTrials& ts, const TrialKey& key, SimdLevel widest,
                                 double avx2_s, double avx512_s) {
  std::vector<SimdLevel> handed;
  bool timed = false;
  for (int i = 0; i < 100000; ++i) {
    LevelTrial& t = step_detail::trial_for(ts, key, widest);
    if (timed && t.round < 0) break;
    const SimdLevel l = step_detail::next_trial_level(t);
    handed.push_back(l);
    if (step_detail::trial_times_step(t)) {
      timed = true;
      step_detail::record_trial_time(t, l, l == SimdLevel::avx512 ? avx512_s : avx2_s);
    }
  }
  return handed;
}

SimdLevel chosen(LevelTrials& ts, const TrialKey& key) {
  return step_detail::trial_for(ts, key, SimdLevel::avx512).chosen;
}

TEST(PathChoice, TrialTakesTheFastestLevel) {
  LevelTrials ts;
  // In cache the wider level is faster: chosen after a warm step and five
  // rounds, each in another order, of a turn on each level; a turn of
  // millisecond steps is one to settle and one measured.
  const std::vector<SimdLevel> handed = run_trial(ts, shape(100), SimdLevel::avx512, 1.2e-3, 1.0e-3);
  LevelTrial& t = step_detail::trial_for(ts, shape(100), SimdLevel::avx512);
  EXPECT_EQ(t.chosen, SimdLevel::avx512);
  ASSERT_EQ(handed.size(), 1u + 2 * 2 * step_detail::kTrialRounds);
  EXPECT_EQ(handed[1], handed[2]);
  EXPECT_NE(handed[1], handed[3]);
  EXPECT_NE(handed[1], handed[5]);  // the order turns from round to round
  EXPECT_NEAR(t.trial_cost_seconds, 2 * step_detail::kTrialRounds * 0.2e-3, 1e-12);
  // It keeps its choice until kStepsBetweenTrials steps have run.
  for (std::uint32_t i = 1; i < step_detail::kStepsBetweenTrials; ++i) {
    ASSERT_EQ(step_detail::next_trial_level(t), SimdLevel::avx512);
    ASSERT_FALSE(step_detail::trial_times_step(t));
  }
  // Then both are timed again, with no warm step, and now the narrower wins
  // (say the lattice no longer fits the cache beside others).
  EXPECT_EQ(run_trial(ts, shape(100), SimdLevel::avx512, 1.0e-3, 1.2e-3).size(),
            2u * 2 * step_detail::kTrialRounds);
  EXPECT_EQ(chosen(ts, shape(100)), SimdLevel::avx2);
  // Short steps: each turn takes as many as fill its settling and measuring
  // times (1.5 ms: 137 to 150 steps of 10-11 microseconds), and the next
  // trial comes after as many steps as take kSecondsBetweenTrials.
  const std::size_t steps = run_trial(ts, shape(200), SimdLevel::avx512, 1.0e-5, 1.1e-5).size();
  EXPECT_GE(steps, 1u + 2 * step_detail::kTrialRounds * 137);
  EXPECT_LE(steps, 1u + 2 * step_detail::kTrialRounds * 151);
  EXPECT_EQ(chosen(ts, shape(200)), SimdLevel::avx2);
  EXPECT_NEAR(step_detail::trial_for(ts, shape(200), SimdLevel::avx512).steps_between_trials,
              step_detail::kSecondsBetweenTrials / 1.0e-5, 1.0);
  // On a tie the narrower level.
  run_trial(ts, shape(300), SimdLevel::avx512, 1.0e-3, 1.0e-3);
  EXPECT_EQ(chosen(ts, shape(300)), SimdLevel::avx2);
}

TEST(PathChoice, LatticesSteppedInTurnKeepTheirOwnChoices) {
  LevelTrials ts;
  // Another shape, thread count or variation of the leaf is another trial.
  const TrialKey keys[] = {shape(100), shape(100, 1), TrialKey{100, 50, 2, 0}, shape(101)};
  for (int k = 0; k < 4; ++k) {
    run_trial(ts, keys[k], SimdLevel::avx512, k % 2 ? 1.0e-3 : 1.2e-3, k % 2 ? 1.2e-3 : 1.0e-3);
  }
  for (int k = 0; k < 4; ++k) {
    EXPECT_EQ(chosen(ts, keys[k]), k % 2 ? SimdLevel::avx2 : SimdLevel::avx512) << k;
  }
  // A fifth takes the place of the one stepped least recently (keys[0]).
  run_trial(ts, shape(400), SimdLevel::avx512, 1.0e-3, 1.2e-3);
  for (int k = 1; k < 4; ++k) {
    EXPECT_EQ(step_detail::trial_for(ts, keys[k], SimdLevel::avx512).trials, 1u) << k;
  }
  EXPECT_EQ(step_detail::trial_for(ts, keys[0], SimdLevel::avx512).trials, 0u);
}

TEST(PathChoice, NothingIsTimedWhereThereIsOneLevelWorthIt) {
  // Without AVX2, SSE2 alone (or plain) runs; with AVX2 and no AVX-512, AVX2.
  for (SimdLevel widest : {SimdLevel::plain, SimdLevel::sse2, SimdLevel::avx2}) {
    LevelTrials ts;
    for (int i = 0; i < 20; ++i) {
      LevelTrial& t = step_detail::trial_for(ts, shape(64), widest);
      EXPECT_EQ(step_detail::next_trial_level(t), widest);
      EXPECT_FALSE(step_detail::trial_times_step(t));
    }
  }
}

std::uint64_t bits(double v) {
  std::uint64_t b;
  std::memcpy(&b, &v, sizeof b);
  return b;
}

ModelState busy_model() {
  ModelState m;
  m.rows = 130;  // three chunks of rows, so both threads do some
  m.cols = 40;
  m.stomata.stoma_count = 300;
  reset_lattice(m);
  allocate_stoma_table(m);
  std::uint64_t state = 12345;
  const auto next = [&] {
    state = state * 6364136223846793005ull + 1442695040888963407ull;
    return state >> 33;
  };
  for (double& v : m.p_current.values) v = static_cast<double>(next() % 2000) / 1000.0 - 1.0;
  for (int i = 0; i < m.stomata.stoma_count; ++i) {
    m.stomata.stoma_row[i] = static_cast<int>(next() % m.rows);
    m.stomata.stoma_col[i] = static_cast<int>(next() % m.cols);
  }
  return m;
}

TEST(PathChoice, ARunThroughTrialsGivesTheBitsOfOneLevel) {
  const int threads_before = step_threads();
  set_step_threads(2);
  // Through a whole trial and on, on two threads (where the processor has
  // levels to try).
  step_detail::restart_step_trials();
  ModelState chosen = busy_model();
  const std::uint32_t trials_before = step_detail::step_level_trial().trials;
  int steps = 0;
  while (steps < 200000 && step_detail::step_level_trial().trials < trials_before + 1) {
    advance_step(chosen);
    ++steps;
  }
  if (step_detail::forced_simd_level() == SimdLevel::automatic &&
      step_detail::widest_simd_level() == SimdLevel::avx512) {
    EXPECT_EQ(step_detail::step_level_trial().trials, trials_before + 1);
  }
  for (int i = 0; i < 200; ++i, ++steps) advance_step(chosen);
  step_detail::set_simd_level(SimdLevel::plain);
  ModelState plain = busy_model();
  for (int i = 0; i < steps; ++i) advance_step(plain);
  step_detail::set_simd_level(SimdLevel::automatic);
  set_step_threads(threads_before);
  ASSERT_EQ(plain.p_current.values.size(), chosen.p_current.values.size());
  for (std::size_t i = 0; i < plain.p_current.values.size(); ++i) {
    ASSERT_EQ(bits(plain.p_current.values[i]), bits(chosen.p_current.values[i])) << i;
  }
  for (int i = 0; i < plain.stomata.stoma_count; ++i) {
    ASSERT_EQ(bits(plain.stomata.stoma_j[i]), bits(chosen.stomata.stoma_j[i])) << i;
  }
  EXPECT_EQ(bits(plain.mean_p), bits(chosen.mean_p));
}

}  // namespace
