// The lattice measures on 800 x 800 beside one time step of the same
// lattice (20000 stomata), run side by side so their ratio holds whatever the
// machine's speed: patch labelling on a patchy field and on noise (the most
// joins), the patch and cluster statistics a run records, and the
// correlation function at several lattice sizes and distances, to show its
// O(N log N) growth. An 800 x 800 grid (5 MB) stays in the 32 MB last-level
// cache; the correlation's transforms (64 MB each at 2048 x 2048) do not.
#include <benchmark/benchmark.h>

#include <cmath>
#include <random>
#include <vector>

#include "analysis/distance_profile.h"
#include "analysis/model_measures.h"
#include "analysis/patches.h"
#include "model/model_state.h"
#include "model/time_step.h"

namespace {

using namespace ombrisk;
using namespace ombrisk::analysis;

constexpr int kSide = 800;
constexpr int kStomata = 20000;

// Smooth hills and hollows some tens of cells across, with a little noise:
// a few thousand patches of every size above p = 0.
ModelState patchy_lattice(int side = kSide, bool noise_only = false) {
  ModelState m;
  m.rows = m.cols = side;
  const int stomata = static_cast<int>(static_cast<long>(kStomata) * side * side / (kSide * kSide));
  m.stomata.stoma_count = stomata;
  reset_lattice(m);
  allocate_stoma_table(m);
  std::mt19937 rng(2024);
  std::uniform_real_distribution<double> unit(-1.0, 1.0);
  for (int r = 0; r < side; ++r) {
    for (int c = 0; c < side; ++c) {
      const double smooth = std::sin(r * 0.11) * std::cos(c * 0.07) + 0.6 * std::sin((r + c) * 0.05);
      m.p_current[r][c] = noise_only ? unit(rng) : smooth + 0.3 * unit(rng);
    }
  }
  for (int i = 0; i < stomata; ++i) {
    m.stomata.stoma_row[i] = static_cast<int>(rng() % side);
    m.stomata.stoma_col[i] = static_cast<int>(rng() % side);
    m.stomata.stoma_j[i] = m.p_current[m.stomata.stoma_row[i]][m.stomata.stoma_col[i]] > 0 ? 0.9 : 0.1;
  }
  return m;
}

void BM_Step800(benchmark::State& state) {
  ModelState m = patchy_lattice();
  for (auto _ : state) {
    advance_step(m);
    benchmark::DoNotOptimize(m.mean_p);
  }
}
BENCHMARK(BM_Step800)->Unit(benchmark::kMillisecond);

// Argument: 0 the patchy field, 1 noise.
void BM_LabelPatches800(benchmark::State& state) {
  const ModelState m = patchy_lattice(kSide, state.range(0) == 1);
  std::int64_t count = 0;
  for (auto _ : state) {
    const Labelling l = label_patches(m.p_current.values.data(), kSide, kSide, 0.0, Side::above);
    count = static_cast<std::int64_t>(l.sizes.size());
    benchmark::DoNotOptimize(l.labels.data());
  }
  state.counters["patches"] = static_cast<double>(count);
}
BENCHMARK(BM_LabelPatches800)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// What a run records every K steps with --analysis patches,clusters.
void BM_PatchAndClusterStats800(benchmark::State& state) {
  const ModelState m = patchy_lattice();
  for (auto _ : state) {
    const PatchMeasures p = measure_patches(m, 0.0, Side::above);
    const PatchSummary c = measure_clusters(m, 0.5, 2);
    benchmark::DoNotOptimize(p.summary.count + c.count);
  }
}
BENCHMARK(BM_PatchAndClusterStats800)->Unit(benchmark::kMillisecond);

// Arguments: lattice side, the largest distance.
void BM_FieldProfile(benchmark::State& state) {
  const int side = static_cast<int>(state.range(0));
  const ModelState m = patchy_lattice(side);
  double length = 0.0;
  for (auto _ : state) {
    const DistanceProfile d =
        field_profile(m.p_current.values.data(), side, side, static_cast<int>(state.range(1)));
    length = correlation_length(d.correlation);
    benchmark::DoNotOptimize(d.correlation.data());
  }
  state.counters["length"] = length;
}
BENCHMARK(BM_FieldProfile)
    ->Args({100, 25})
    ->Args({200, 50})
    ->Args({400, 100})
    ->Args({800, 200})
    ->Args({800, 400})
    ->Unit(benchmark::kMillisecond);

// The openness of the 20000 stomata against distance.
void BM_OpenProfile800(benchmark::State& state) {
  const ModelState m = patchy_lattice();
  for (auto _ : state) {
    benchmark::DoNotOptimize(open_correlation_length(m, 0.5, 200));
  }
}
BENCHMARK(BM_OpenProfile800)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
