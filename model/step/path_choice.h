// Which of the row code's vector levels the step takes when none is forced:
// the fastest on this processor of those worth timing on it
// (widest_timed_simd_level), timed once per process over a small lattice,
// unless OMBRISK_STEP_VECTOR names one. Every level gives the same
// bits, so the choice changes only the speed. Internal to the step code.
#pragma once

#include <optional>
#include <string_view>

#include "model/step/step_rows.h"

namespace ombrisk::step_detail {

struct PathChoice {
  SimdLevel level;
  bool from_environment;  // OMBRISK_STEP_VECTOR named it
  double probe_ms;        // what the choice cost at start-up
};

// Made on first use and kept for the process.
const PathChoice& path_choice();

// A value of OMBRISK_STEP_VECTOR: plain, sse2, avx2, avx512 force that level
// (a level the processor lacks runs the widest it has); fastest, or an empty
// value, leaves the choice to the timing. Anything else is no value.
std::optional<SimdLevel> parse_step_vector(std::string_view text);

// The choice by timing alone: of the levels from sse2 to `widest`, the
// narrowest whose row code runs within a few percent of the fastest (the
// narrower vectors do no worse out of cache and cost the processor's clock
// less). `widest` plain: plain, without timing.
SimdLevel fastest_simd_level(SimdLevel widest);

// For the timing: the level the row code takes on this thread alone, over
// any other; automatic for none.
void set_thread_trial_level(SimdLevel level);

}  // namespace ombrisk::step_detail
