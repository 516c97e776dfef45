// Which of the row code's vector levels the step takes: the one
// OMBRISK_STEP_VECTOR or set_simd_level forces, otherwise the fastest on
// this processor for the lattice being stepped, found by timing the step
// itself (level_trial.h). Every level gives the same bits, so the choice
// changes only the speed. Internal to the step code.
#pragma once

#include <optional>
#include <string_view>

#include "model/step/step_rows.h"

namespace ombrisk::step_detail {

struct PathChoice {
  SimdLevel level;  // automatic unless OMBRISK_STEP_VECTOR forces one
};

// Read from the environment on first use and kept for the process.
const PathChoice& path_choice();

// A value of OMBRISK_STEP_VECTOR: plain, sse2, avx2, avx512 force that level
// (a level the processor lacks runs the widest it has); fastest, or an empty
// value, leaves the choice to the timing. Anything else is no value.
std::optional<SimdLevel> parse_step_vector(std::string_view text);

// The level set_simd_level or else OMBRISK_STEP_VECTOR forces (at most the
// widest the processor has), or automatic when neither does.
SimdLevel forced_simd_level();

// Sets the level the row code takes on the calling thread alone, over any
// other, for a scope, and puts back the one before. The step sets its level
// so on every thread that does its rows.
class ThreadLevel {
 public:
  explicit ThreadLevel(SimdLevel level);
  ~ThreadLevel();
  ThreadLevel(const ThreadLevel&) = delete;
  ThreadLevel& operator=(const ThreadLevel&) = delete;

 private:
  SimdLevel before_;
};

}  // namespace ombrisk::step_detail
