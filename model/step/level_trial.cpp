/*
 * Picks a vector level for each thread's lattices by timing real steps. trial_for finds the trial
 * for a key or takes over the least recently used slot. Before each step, next_trial_level gives
 * the level. When trial_times_step is true, that step's time goes to record_trial_time with the
 * same level. After kTrialRounds rounds, the fastest level runs until the next trial.
 */
#include "model/step/level_trial.h"

#include <algorithm>
#include <bit>
#include <iterator>
#include <limits>

namespace ombrisk::step_detail {

namespace {

// The k-th level (from the narrowest) among the candidates.
SimdLevel candidate(unsigned candidates, int k) {
  // Scans the bits narrowest first and counts k down over the set ones: with avx2 and avx512 as
  // candidates, k 1 gives avx512. A k past the last candidate gives plain.
  for (int l = 0; l < 4; ++l) {
    if ((candidates >> l & 1u) && k-- == 0) return static_cast<SimdLevel>(l);
  }
  return SimdLevel::plain;
}

void start_trial(LevelTrial& t) {
  t.round = 0;
  t.turn = 0;
  t.settling = t.measured = 0.0;
  t.measured_steps = 0;
  std::fill(std::begin(t.least), std::end(t.least), std::numeric_limits<double>::infinity());
  std::fill(std::begin(t.level_steps), std::end(t.level_steps), 0);
}

}  // namespace

LevelTrial& trial_for(LevelTrials& ts, const TrialKey& key, SimdLevel widest) {
  int slot = 0;
  bool kept = false;
  // The loop stops at a matching key. Otherwise slot ends at the least recently used one, the
  // lowest index on a tie, so never-used slots (used 0) go first.
  for (int i = 0; i < static_cast<int>(ts.trials.size()) && !kept; ++i) {
    if (ts.trials[i].key == key) {
      slot = i;
      kept = true;
    } else if (ts.used[i] < ts.used[slot]) {
      slot = i;
    }
  }
  ts.used[slot] = ++ts.clock;
  ts.last = slot;
  LevelTrial& t = ts.trials[slot];
  if (kept) return t;
  t = LevelTrial{};
  t.key = key;
  // SSE2 is timed only where it is all there is: with the same work in
  // twice the width, the AVX2 rows took 0.4-0.7 of its time on every
  // processor and lattice measured.
  const int widest_level = static_cast<int>(widest);
  // A widest of avx512 gives candidates avx2 and avx512. A widest of sse2 or plain gives that
  // level alone, so round stays -1 and no trial starts.
  const int narrowest = std::min(widest_level, static_cast<int>(SimdLevel::avx2));
  for (int l = narrowest; l <= widest_level; ++l) t.candidates |= 1u << l;
  t.chosen = widest;
  if (std::popcount(t.candidates) > 1) start_trial(t);
  return t;
}

SimdLevel next_trial_level(LevelTrial& t) {
  t.timed = false;
  if (!t.warm) {
    t.warm = true;
    return t.chosen;
  }
  if (t.round < 0) {
    if (++t.steps_since_trial < t.steps_between_trials || std::popcount(t.candidates) < 2) {
      return t.chosen;
    }
    start_trial(t);
  }
  t.timed = true;
  // Each round starts one candidate later. With two candidates, round 0 runs the narrower then the
  // wider, and round 1 runs them the other way round.
  return candidate(t.candidates, (t.turn + t.round) % std::popcount(t.candidates));
}

bool trial_times_step(const LevelTrial& t) { return t.timed; }

void record_trial_time(LevelTrial& t, SimdLevel level, double seconds) {
  if (!t.timed || t.round < 0) return;
  t.timed = false;
  ++t.trial_steps;
  ++t.level_steps[static_cast<int>(level)];
  // A turn's steps settle until their total reaches kTurnSettleSeconds. The step that crosses that
  // total is still a settling step. Later steps are measured until kTurnMeasureSeconds.
  if (t.settling < kTurnSettleSeconds) {
    t.settling += seconds;
    return;
  }
  t.measured += seconds;
  ++t.measured_steps;
  if (t.measured < kTurnMeasureSeconds) return;
  double& least = t.least[static_cast<int>(level)];
  least = std::min(least, t.measured / t.measured_steps);
  t.settling = t.measured = 0.0;
  t.measured_steps = 0;
  if (++t.turn < std::popcount(t.candidates)) return;
  t.turn = 0;
  if (++t.round < kTrialRounds) return;
  // The fastest; on a tie the narrower.
  SimdLevel best = candidate(t.candidates, 0);
  // The strict < and the narrowest-first order keep the narrower level on a tie.
  for (int k = 1; k < std::popcount(t.candidates); ++k) {
    const SimdLevel l = candidate(t.candidates, k);
    if (t.least[static_cast<int>(l)] < t.least[static_cast<int>(best)]) best = l;
  }
  t.chosen = best;
  // Example: avx2 ran 100 steps, its least 2 ms against avx512's 1.8 ms, which adds 100 × 0.2 ms =
  // 20 ms.
  for (int l = 0; l < 4; ++l) {
    if (t.level_steps[l] > 0) {
      t.trial_cost_seconds += t.level_steps[l] * (t.least[l] - t.least[static_cast<int>(best)]);
    }
  }
  t.round = -1;
  t.steps_since_trial = 0;
  // (A step of no measurable time, or a day's worth, stays within bounds.)
  const double steps = kSecondsBetweenTrials / std::max(t.least[static_cast<int>(best)], 1e-9);
  t.steps_between_trials = static_cast<std::uint32_t>(std::clamp(
      steps, static_cast<double>(kStepsBetweenTrials), 1e9));
  ++t.trials;
}

}  // namespace ombrisk::step_detail
