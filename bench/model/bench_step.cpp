// One time step on 800 x 800 with 20000 stomata, against a plain memcpy of one
// 800 x 800 grid into another (the memory-speed yardstick) and against the
// plain one-cell-at-a-time step.
#include <benchmark/benchmark.h>

#include <chrono>
#include <ctime>
#include <cstdint>
#include <cstring>
#include <random>
#include <vector>

#include "bench/model/busy_lattice.h"
#include "model/leaf_variation.h"
#include "model/model_state.h"
#include "model/step/step_rows.h"
#include "model/time_step.h"
#include "tests/oracles/reference_step.h"

namespace {

using namespace ombrisk;

constexpr int kSide = 800;

ModelState busy_lattice(int side = kSide) { return bench::busy_lattice(side); }

void BM_Memcpy800(benchmark::State& state) {
  std::vector<double> a(static_cast<std::size_t>(kSide) * kSide, 1.0), b(a.size(), 2.0);
  for (auto _ : state) {
    std::memcpy(b.data(), a.data(), a.size() * sizeof(double));
    benchmark::DoNotOptimize(b.data());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(state.iterations() * static_cast<long>(a.size() * sizeof(double)));
}
BENCHMARK(BM_Memcpy800)->Unit(benchmark::kMicrosecond);

// Arguments: thread count, vector path (0 automatic, 1 SSE2 only).
void BM_Step800(benchmark::State& state) {
  const int saved = step_threads();
  set_step_threads(static_cast<int>(state.range(0)));
  step_detail::set_simd_level(state.range(1) == 1 ? step_detail::SimdLevel::sse2
                                                  : step_detail::SimdLevel::automatic);
  ModelState m = busy_lattice();
  for (int i = 0; i < 5; ++i) advance_step(m);
  for (auto _ : state) {
    advance_step(m);
    benchmark::DoNotOptimize(m.mean_p);
  }
  set_step_threads(saved);
  step_detail::set_simd_level(step_detail::SimdLevel::automatic);
}
BENCHMARK(BM_Step800)
    ->ArgNames({"threads", "sse2"})
    ->Args({1, 0})
    ->Args({2, 0})
    ->Args({0, 0})
    ->Args({1, 1})
    ->Unit(benchmark::kMicrosecond)
    ->UseRealTime();

// The smaller lattices, for the automatic thread count (threads 0): it should
// be no slower than the faster of 1 and 2.
void BM_StepSide(benchmark::State& state) {
  const int saved = step_threads();
  set_step_threads(static_cast<int>(state.range(1)));
  ModelState m = busy_lattice(static_cast<int>(state.range(0)));
  for (int i = 0; i < 5; ++i) advance_step(m);
  for (auto _ : state) {
    advance_step(m);
    benchmark::DoNotOptimize(m.mean_p);
  }
  set_step_threads(saved);
}
BENCHMARK(BM_StepSide)
    ->ArgNames({"side", "threads"})
    ->ArgsProduct({{100, 200, 400}, {1, 2, 0}})
    ->Unit(benchmark::kMicrosecond)
    ->UseRealTime();

// The step's and the copy's mean times and their ratio, as counters.
void report_step_over_copy(benchmark::State& state, double copy_s, double step_s,
                           std::int64_t rounds) {
  state.counters["memcpy_us"] = 1e6 * copy_s / static_cast<double>(rounds);
  state.counters["step_us"] = 1e6 * step_s / static_cast<double>(rounds);
  state.counters["step_over_memcpy"] = step_s / copy_s;
}

// The target in one figure: the step (automatic thread count) over the copy,
// the two timed in alternation, ten of each per iteration, so that the
// machine's drift in speed (shared virtual cores) falls on both alike. Each
// block starts with one untimed run, so that both are timed warm, as they
// are in a loop of their own.
void BM_StepOverMemcpy800(benchmark::State& state) {
  using Clock = std::chrono::steady_clock;
  const int saved = step_threads();
  set_step_threads(0);
  ModelState m = busy_lattice();
  for (int i = 0; i < 50; ++i) advance_step(m);  // past the start, when most cells are 0
  std::vector<double> a(static_cast<std::size_t>(kSide) * kSide, 1.0), b(a.size(), 2.0);
  double copy_s = 0, step_s = 0;
  std::int64_t rounds = 0;
  const auto copy = [&] {
    std::memcpy(b.data(), a.data(), a.size() * sizeof(double));
    benchmark::DoNotOptimize(b.data());
    benchmark::ClobberMemory();
  };
  const auto step = [&] {
    advance_step(m);
    benchmark::DoNotOptimize(m.mean_p);
  };
  for (auto _ : state) {
    copy();
    const auto t0 = Clock::now();
    for (int i = 0; i < 10; ++i) copy();
    const auto t1 = Clock::now();
    step();
    const auto t2 = Clock::now();
    for (int i = 0; i < 10; ++i) step();
    const auto t3 = Clock::now();
    copy_s += std::chrono::duration<double>(t1 - t0).count();
    step_s += std::chrono::duration<double>(t3 - t2).count();
    rounds += 10;
  }
  report_step_over_copy(state, copy_s, step_s, rounds);
  set_step_threads(saved);
}
BENCHMARK(BM_StepOverMemcpy800)->Unit(benchmark::kMicrosecond)->UseRealTime();

// The same comparison out of the caches: each side works in turn on one of
// kSets lattices (or pairs of grids), together far larger than a last-level
// cache, so both read and write main memory. (All the lattices have the same
// stomata, so the step's grouping of them stays valid.) Argument: the step's
// thread count (0 automatic).
void BM_StepOverMemcpy800Uncached(benchmark::State& state) {
  using Clock = std::chrono::steady_clock;
  constexpr int kSets = 16;  // 80 MB of lattices, 160 MB of grids to copy
  const int saved = step_threads();
  set_step_threads(static_cast<int>(state.range(0)));
  std::vector<ModelState> models;
  for (int k = 0; k < kSets; ++k) {
    models.push_back(busy_lattice());
    for (int i = 0; i < 50; ++i) advance_step(models.back());
  }
  std::vector<std::vector<double>> from, to;
  for (int k = 0; k < kSets; ++k) {
    from.emplace_back(static_cast<std::size_t>(kSide) * kSide, 1.0);
    to.emplace_back(from.back().size(), 2.0);
  }
  double copy_s = 0, step_s = 0;
  std::int64_t rounds = 0;
  for (auto _ : state) {
    const auto t0 = Clock::now();
    for (int k = 0; k < kSets; ++k) {
      std::memcpy(to[k].data(), from[k].data(), from[k].size() * sizeof(double));
      benchmark::DoNotOptimize(to[k].data());
      benchmark::ClobberMemory();
    }
    const auto t1 = Clock::now();
    for (ModelState& m : models) {
      advance_step(m);
      benchmark::DoNotOptimize(m.mean_p);
    }
    const auto t2 = Clock::now();
    copy_s += std::chrono::duration<double>(t1 - t0).count();
    step_s += std::chrono::duration<double>(t2 - t1).count();
    rounds += kSets;
  }
  report_step_over_copy(state, copy_s, step_s, rounds);
  set_step_threads(saved);
}
BENCHMARK(BM_StepOverMemcpy800Uncached)
    ->ArgName("threads")
    ->Arg(0)
    ->Arg(1)
    ->Unit(benchmark::kMicrosecond)
    ->UseRealTime();

// A heterogeneous leaf's step over the uniform one's, the two timed in
// alternation as above. First argument: what varies: 0 nothing (the two
// alike: the measurement's own bias); 1 every parameter that may vary by
// stoma; 2 every map; 3 the noise on every stoma's J; 4 the kin map alone
// (half the maps' bytes, to tell their reading from their arithmetic). Second: 0 one lattice
// each, stepped in cache; 1 eight each, stepped in turn, so that each step
// finds its lattice (and maps) out of a 32 MB last-level cache; 2 twenty-four
// each, for processors whose last-level cache holds eight. Third: the
// step's threads (0: as the model chooses). Besides the wall-clock ratio,
// the ratio of the process's processor time (*_cpu: with one thread, a
// measure that a loaded machine's other work does not enter).
void BM_VariedOverUniform800(benchmark::State& state) {
  using Clock = std::chrono::steady_clock;
  const int saved = step_threads();
  set_step_threads(static_cast<int>(state.range(2)));
  ModelState uniform = busy_lattice();
  for (int i = 0; i < 50; ++i) advance_step(uniform);
  ModelState varied = uniform;
  const int n = varied.stomata.stoma_count;
  const std::size_t cells = varied.p_current.values.size();
  std::mt19937 rng(7);
  std::uniform_real_distribution<double> near_one(0.9, 1.1);
  const auto around = [&](double x, std::size_t count) {
    std::vector<double> v(count);
    for (double& e : v) e = x * near_one(rng);
    return v;
  };
  if (state.range(0) == 1 || state.range(0) == 2 || state.range(0) == 4) {
    for (const SettableField& f : settable_fields()) {
      if (f.varies == FieldVaries::by_stoma && state.range(0) == 1) {
        set_stoma_parameter(varied, f.name, around(f.get(uniform), n));
      } else if (f.varies == FieldVaries::by_cell &&
                 (state.range(0) == 2 || (state.range(0) == 4 && f.name == "kin"))) {
        // Around -0.5 where the uniform value is 0 (leaf_p).
        const double x = f.get(uniform);
        set_cell_map(varied, f.name, kSide, kSide, around(x != 0.0 ? x : -0.5, cells));
      }
    }
  } else if (state.range(0) == 3) {
    varied.params.j_noise_sd = 0.001;
  }
  const std::size_t sets = state.range(1) == 0 ? 1 : state.range(1) == 1 ? 8 : 24;
  std::vector<ModelState> uniforms(sets, uniform), varieds(sets, varied);
  double base_s = 0, varied_s = 0, base_cpu = 0, varied_cpu = 0;
  std::int64_t rounds = 0;
  const int steps = sets == 1 ? 10 : 2;  // per lattice
  const auto block = [&](std::vector<ModelState>& models, double& cpu) {
    for (ModelState& m : models) advance_step(m);  // untimed: both timed warm
    const auto t0 = Clock::now();
    const std::clock_t c0 = std::clock();
    for (int i = 0; i < steps; ++i) {
      for (ModelState& m : models) {
        advance_step(m);
        benchmark::DoNotOptimize(m.mean_p);
      }
    }
    cpu += static_cast<double>(std::clock() - c0) / CLOCKS_PER_SEC;
    return std::chrono::duration<double>(Clock::now() - t0).count();
  };
  for (auto _ : state) {
    base_s += block(uniforms, base_cpu);
    varied_s += block(varieds, varied_cpu);
    rounds += steps * static_cast<std::int64_t>(sets);
  }
  state.counters["uniform_us"] = 1e6 * base_s / static_cast<double>(rounds);
  state.counters["varied_us"] = 1e6 * varied_s / static_cast<double>(rounds);
  state.counters["varied_over_uniform"] = varied_s / base_s;
  state.counters["varied_over_uniform_cpu"] = base_cpu > 0 ? varied_cpu / base_cpu : 0.0;
  set_step_threads(saved);
}
BENCHMARK(BM_VariedOverUniform800)
    ->ArgNames({"varies", "uncached", "threads"})
    ->ArgsProduct({{0, 1, 2, 3, 4}, {0, 1, 2}, {0, 1}})
    ->Unit(benchmark::kMicrosecond)
    ->UseRealTime();

void BM_ReferenceStep800(benchmark::State& state) {
  ModelState m = busy_lattice();
  for (auto _ : state) {
    reference::reference_step(m, false);
    benchmark::DoNotOptimize(m.mean_p);
  }
}
BENCHMARK(BM_ReferenceStep800)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
