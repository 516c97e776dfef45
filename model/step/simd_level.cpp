// The row code's level: the one asked for (at most the widest the processor
// has), otherwise the one path_choice made.
#include <atomic>

#include "model/step/path_choice.h"
#include "model/step/processor.h"
#include "model/step/step_rows.h"

namespace ombrisk::step_detail {

namespace {

std::atomic<SimdLevel> g_forced{SimdLevel::automatic};
thread_local SimdLevel t_trial = SimdLevel::automatic;

}  // namespace

void set_simd_level(SimdLevel level) { g_forced.store(level, std::memory_order_relaxed); }

void set_thread_trial_level(SimdLevel level) { t_trial = level; }

SimdLevel simd_level() {
  // Before the choice below: the timing that makes it runs the row code.
  if (t_trial != SimdLevel::automatic) return t_trial;
  const SimdLevel forced = g_forced.load(std::memory_order_relaxed);
  if (forced == SimdLevel::automatic) {
    static const SimdLevel chosen = path_choice().level;
    return chosen;
  }
  static const SimdLevel widest = widest_simd_level();
  return static_cast<int>(forced) < static_cast<int>(widest) ? forced : widest;
}

}  // namespace ombrisk::step_detail
