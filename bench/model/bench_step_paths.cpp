// The step on each of its vector paths forced, and on the one it chooses, at
// 100 x 100, 400 x 400 and 800 x 800 in cache and 800 x 800 out of it, on one
// and two threads; beside them the plain reference step and a copy of the
// grid at each size. bench/model/step_paths.py runs it with interleaved
// repetitions and prints the table of ratios.
#include <benchmark/benchmark.h>

#include <cstddef>
#include <cstring>
#include <map>
#include <vector>

#include "bench/model/busy_lattice.h"
#include "model/model_state.h"
#include "model/step/level_trial.h"
#include "model/step/processor.h"
#include "model/step/step_rows.h"
#include "model/time_step.h"
#include "tests/oracles/reference_step.h"

namespace {

using namespace ombrisk;
using step_detail::SimdLevel;

// Lattices stepped in turn out of cache: 16 x 5 MB, far past a 32 MB
// last-level cache.
constexpr int kUncachedSets = 16;

// A side x side lattice past its first steps (when most cells are 0), made
// once per side and copied.
const ModelState& busy_lattice(int side) {
  static std::map<int, ModelState> made;
  auto it = made.find(side);
  if (it != made.end()) return it->second;
  ModelState m = bench::busy_lattice(side);
  for (int i = 0; i < 50; ++i) advance_step(m);
  return made.emplace(side, std::move(m)).first->second;
}

// Arguments: side, threads, path (1 SSE2, 2 AVX2, 3 AVX-512, 4 the step's
// own choice), in cache (1) or out of it (0).
void BM_StepPath(benchmark::State& state) {
  const int side = static_cast<int>(state.range(0));
  const auto level = static_cast<SimdLevel>(state.range(2));
  const bool cached = state.range(3) == 1;
  step_detail::set_simd_level(level);
  if (level != SimdLevel::automatic && step_detail::simd_level() != level) {
    step_detail::set_simd_level(SimdLevel::automatic);
    state.SkipWithError("the processor lacks this path");
    return;
  }
  const int saved = step_threads();
  set_step_threads(static_cast<int>(state.range(1)));
  std::vector<ModelState> models(cached ? 1 : kUncachedSets, busy_lattice(side));
  for (ModelState& m : models) advance_step(m);  // warm, and the stomata grouped
  std::size_t next = 0;
  // The step's own choice, made afresh for this lattice and cache state as a
  // process stepping it would make it, before the timing; what the choosing
  // cost is `trial_ms`.
  const auto step_in_turn = [&] {
    ModelState& m = models[next];
    next = next + 1 == models.size() ? 0 : next + 1;
    advance_step(m);
  };
  if (level == SimdLevel::automatic) {
    step_detail::restart_step_trials();
    step_in_turn();
    const double cost_before = step_detail::step_level_trial().trial_cost_seconds;
    for (int i = 0; i < 1000000 && step_detail::step_level_trial().round >= 0; ++i) {
      step_in_turn();
    }
    state.counters["trial_ms"] =
        (step_detail::step_level_trial().trial_cost_seconds - cost_before) * 1e3;
  }
  for (auto _ : state) {
    ModelState& m = models[next];
    next = next + 1 == models.size() ? 0 : next + 1;
    advance_step(m);
    benchmark::DoNotOptimize(m.mean_p);
  }
  state.counters["chosen"] = static_cast<double>(
      level == SimdLevel::automatic ? step_detail::step_level_trial().chosen : level);
  set_step_threads(saved);
  step_detail::set_simd_level(SimdLevel::automatic);
}
BENCHMARK(BM_StepPath)
    ->ArgNames({"side", "threads", "path", "cached"})
    ->ArgsProduct({{100, 400, 800}, {1, 2}, {1, 2, 3, 4}, {1}})
    ->ArgsProduct({{800}, {1, 2}, {1, 2, 3, 4}, {0}})
    ->Unit(benchmark::kMicrosecond)
    ->UseRealTime();

// The plain one-cell-at-a-time step (one thread, in cache).
void BM_ReferenceStep(benchmark::State& state) {
  ModelState m = busy_lattice(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    reference::reference_step(m, false);
    benchmark::DoNotOptimize(m.mean_p);
  }
}
BENCHMARK(BM_ReferenceStep)->ArgName("side")->Arg(100)->Arg(400)->Arg(800)->Unit(
    benchmark::kMicrosecond);

// A copy of one grid into another, the memory-speed yardstick. Arguments:
// side, in cache (1) or out of it (0).
void BM_GridCopy(benchmark::State& state) {
  const std::size_t cells = static_cast<std::size_t>(state.range(0)) * state.range(0);
  const int sets = state.range(1) == 1 ? 1 : kUncachedSets;
  std::vector<std::vector<double>> from(sets, std::vector<double>(cells, 1.0));
  std::vector<std::vector<double>> to(sets, std::vector<double>(cells, 2.0));
  int next = 0;
  for (auto _ : state) {
    std::memcpy(to[next].data(), from[next].data(), cells * sizeof(double));
    benchmark::DoNotOptimize(to[next].data());
    benchmark::ClobberMemory();
    next = next + 1 == sets ? 0 : next + 1;
  }
}
BENCHMARK(BM_GridCopy)
    ->ArgNames({"side", "cached"})
    ->Args({100, 1})
    ->Args({400, 1})
    ->Args({800, 1})
    ->Args({800, 0})
    ->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
