// The full-speed loop: one step at a time under model_mutex, and its
// reports through the callbacks.
#include "ui/window/full_speed_worker.h"

#include "model/run_steps.h"
#include "ui/window/model_lock.h"

namespace ombrisk {

int full_speed_repaint_period(int cols, int rows) {
  switch (static_cast<long long>(cols) * rows) {
    case 2500:
    case 10000:
      return 10000;
    case 40000:
      return 2500;
    case 160000:
      return 1000;
    case 640000:
      return 250;
    default:
      return 1000;
  }
}

void run_full_speed(ModelState& m, std::atomic<int>& full_speed, std::timed_mutex& model_mutex,
                    const std::atomic<bool>& abort, const FullSpeedCallbacks& callbacks) {
  // The lattice size cannot change during the run: every command that
  // rebuilds the lattice is grayed or ends the run first.
  const int period = full_speed_repaint_period(m.cols, m.rows);
  for (;;) {
    if (!lock_within(model_mutex, kStepMutexWait)) {
      if (callbacks.mutex_timed_out) callbacks.mutex_timed_out();
      // Stepping without the lock would change the grids under a paint that
      // is reading them: wait for the paint to finish instead.
      model_mutex.lock();
    }
    std::unique_lock<std::timed_mutex> lock(model_mutex, std::adopt_lock);
    const StepRun run = run_steps(m, 1, DivergenceWatch::display_bound);
    if (run.at_step_limit) {
      // The run ends on the last step the counter can count.
      full_speed.store(0);
      lock.unlock();
      if (callbacks.repaint) callbacks.repaint();
      return;
    }
    const int r = m.step % period;
    const bool diverged = run.diverged_at >= 0;
    if (diverged) full_speed.store(0);
    lock.unlock();

    if (r == 0 && callbacks.repaint) callbacks.repaint();
    if (diverged || abort.load(std::memory_order_relaxed)) return;
    if (full_speed.load() != 1 && r == 0) return;
    // A paint waiting for the lock gets it before the next step.
    let_lock_waiters_in();
  }
}

}  // namespace ombrisk
