// The step's choice of vector level, made by timing the step itself: every
// level gives the same bits, so the first steps of a lattice can run on each
// level in turn and the rest on the fastest of them. Which level is fastest
// depends on the processor, the lattice's size against the caches, the
// thread count and what of the leaf varies (on an Intel Xeon the 512-bit
// rows win in cache and lose out of it), so the choice is made for each of
// those, and made again now and then in case the machine's state has
// changed. Internal to the step code.
#pragma once

#include <array>
#include <cstdint>

#include "model/step/step_rows.h"

namespace ombrisk::step_detail {

// What a choice is for: the lattice's shape, the step's thread count, and
// which of the leaf's variations the step runs (bits of the step's own).
struct TrialKey {
  int rows = -1;
  int cols = -1;
  int threads = -1;
  unsigned varies = 0;
  bool operator==(const TrialKey&) const = default;
};

struct LevelTrial {
  TrialKey key;
  // The levels timed, as bits 1 << level.
  unsigned candidates = 0;
  SimdLevel chosen = SimdLevel::plain;
  // The trial's position: round and turn within it while timing, round -1
  // while running the chosen level (for steps_since_trial steps).
  int round = -1;
  int turn = 0;
  bool warm = false;   // the shape's first step (sorting, first touches) was run untimed
  bool timed = false;  // the step handed out last is to be timed
  // The current turn so far: the time of its settling steps, and of its
  // measured ones with their count.
  double settling = 0.0;
  double measured = 0.0;
  int measured_steps = 0;
  double least[4] = {};  // per level: its least time per step of a turn, in seconds
  int level_steps[4] = {};  // per level: the steps it ran in this trial
  std::uint32_t steps_since_trial = 0;
  std::uint32_t steps_between_trials = 0;  // set when a trial ends
  // Trials finished, the steps they timed, and what they cost over running
  // the chosen level throughout: each other level's steps at its least time
  // over the chosen level's (the machine's own disturbances left out, as they
  // would have fallen on any level).
  std::uint32_t trials = 0;
  std::uint32_t trial_steps = 0;
  double trial_cost_seconds = 0.0;
};

// The trials of a thread's lattices: a few kept at once, so that lattices
// stepped in turn keep their own choices; a new key takes the place of the
// one least recently stepped.
struct LevelTrials {
  std::array<LevelTrial, 4> trials;
  std::array<std::uint64_t, 4> used{};
  std::uint64_t clock = 0;
  int last = 0;  // the one stepped last
};

// Rounds in a trial: each round gives every candidate a turn, so that a
// change in the machine's speed falls on all of them alike; each level's
// least time, the one least disturbed, decides.
inline constexpr int kTrialRounds = 5;
// A turn runs its level for at least this long before timing it, then times
// it for at least this long (and at least a step each). The processor takes
// a while to settle after a switch between 256- and 512-bit work: on an
// Intel Xeon, 400 x 400 steps timed a step or two after a switch made the
// AVX-512 rows look 6% slower than AVX2's, though they ran 4% faster.
inline constexpr double kTurnSettleSeconds = 0.5e-3;
inline constexpr double kTurnMeasureSeconds = 1.0e-3;
// Steps on the chosen level before the candidates are timed again: at least
// kStepsBetweenTrials, and as many as take kSecondsBetweenTrials at the
// chosen level's time, so that a lattice of short steps does not spend a
// fifth of its time in trials (one takes some 15 ms whatever the steps).
inline constexpr std::uint32_t kStepsBetweenTrials = 4096;
inline constexpr double kSecondsBetweenTrials = 2.0;

// The trial for `key` (a new one when none is kept), for a processor whose
// widest level is `widest`.
LevelTrial& trial_for(LevelTrials& ts, const TrialKey& key, SimdLevel widest);

// The level the trial's next step runs on.
SimdLevel next_trial_level(LevelTrial& t);

// Whether that step is to be timed (and its time given to record_trial_time).
bool trial_times_step(const LevelTrial& t);

// The time of a step that next_trial_level gave `level`.
void record_trial_time(LevelTrial& t, SimdLevel level, double seconds);

// The calling thread's trial for the lattice it stepped last, for the
// benchmarks; and all of its trials started afresh.
const LevelTrial& step_level_trial();
void restart_step_trials();

}  // namespace ombrisk::step_detail
