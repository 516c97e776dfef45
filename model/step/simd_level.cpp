// The row code's level: the calling thread's own (set by the step for its
// rows), else the one forced, else the processor's untimed default.
#include <atomic>

#include "model/step/path_choice.h"
#include "model/step/processor.h"
#include "model/step/step_rows.h"

namespace ombrisk::step_detail {

namespace {

std::atomic<SimdLevel> g_forced{SimdLevel::automatic};
thread_local SimdLevel t_level = SimdLevel::automatic;

}  // namespace

void set_simd_level(SimdLevel level) { g_forced.store(level, std::memory_order_relaxed); }

ThreadLevel::ThreadLevel(SimdLevel level) : before_(t_level) { t_level = level; }
ThreadLevel::~ThreadLevel() { t_level = before_; }

SimdLevel forced_simd_level() {
  SimdLevel forced = g_forced.load(std::memory_order_relaxed);
  if (forced == SimdLevel::automatic) forced = path_choice().level;
  if (forced == SimdLevel::automatic) return forced;
  static const SimdLevel widest = widest_simd_level();
  return static_cast<int>(forced) < static_cast<int>(widest) ? forced : widest;
}

SimdLevel simd_level() {
  if (t_level != SimdLevel::automatic) return t_level;
  const SimdLevel forced = forced_simd_level();
  if (forced != SimdLevel::automatic) return forced;
  static const SimdLevel untimed = untimed_simd_level();
  return untimed;
}

}  // namespace ombrisk::step_detail
