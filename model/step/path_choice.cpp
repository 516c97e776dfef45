// The step's choice of vector level: by a short timing of each level's row
// code, or by OMBRISK_STEP_VECTOR.
#include "model/step/path_choice.h"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <string>
#include <vector>

#include "model/step/exp_vector.h"
#include "model/step/processor.h"

namespace ombrisk::step_detail {

namespace {

// The lattice timed: small enough to stay in the first caches and take a few
// microseconds a pass, with the stomata of the busy benchmark lattices (one
// per 32 cells).
constexpr int kRows = 16;
constexpr int kCols = 800;  // a row is a whole number of 64-byte lines
constexpr int kStomataPerRow = kCols / 32;
constexpr int kRounds = 15;
// A wider level is taken only when it is this much faster than the
// narrowest within reach of it: in cache the paths differ by a few percent
// at most where they are close, and out of cache the narrower ones do no
// worse.
constexpr double kMargin = 1.05;

struct Probe {
  std::vector<double> storage;
  double* grid;
  double* out[2];
  std::vector<int> at;  // the stomata's cells, by row
  std::vector<double> j;

  Probe() : storage(static_cast<std::size_t>(kRows + 2) * kCols + 8), j(kRows * kStomataPerRow) {
    const auto a = reinterpret_cast<std::uintptr_t>(storage.data());
    grid = storage.data() + ((64 - a % 64) % 64) / sizeof(double);
    out[0] = grid + static_cast<std::size_t>(kRows) * kCols;
    out[1] = out[0] + kCols;
    std::uint64_t state = 0x2545f4914f6cdd1dull;
    const auto next = [&] {
      state = state * 6364136223846793005ull + 1442695040888963407ull;
      return state >> 33;
    };
    for (int i = 0; i < kRows * kCols; ++i) {
      grid[i] = static_cast<double>(next() % 2000) / 1000.0 - 1.0;
    }
    for (int r = 0; r < kRows; ++r) {
      for (int k = 0; k < kStomataPerRow; ++k) at.push_back(r * kCols + static_cast<int>(next() % kCols));
    }
  }

  // The step's work on each row: its new values with the statistics of the
  // row before, and every other row the J of two rows' stomata.
  void pass() {
    const Coefficients q{0.1, 0.01, 0.5};
    const FluxTerms flux{2.0, 1.5, 0.5};
    RowStats stats;
    for (int r = 0; r < kRows; ++r) {
      const double* prev = r > 0 ? out[(r - 1) & 1] : nullptr;
      update_row_with_stats(grid, kRows, kCols, r, q, out[r & 1], prev, true,
                            prev ? &stats : nullptr);
      if (r % 2 == 0) {
        const int k0 = r * kStomataPerRow, n = std::min(2, kRows - r) * kStomataPerRow;
        stoma_exponentials(grid, at.data() + k0, n, -1.0, 1.5, j.data() + k0);
        flux_from_exp(j.data() + k0, n, flux);
      }
    }
  }
};

struct TrialLevel {
  explicit TrialLevel(SimdLevel level) { set_thread_trial_level(level); }
  ~TrialLevel() { set_thread_trial_level(SimdLevel::automatic); }
};

PathChoice make_choice() {
  using Clock = std::chrono::steady_clock;
  const auto t0 = Clock::now();
  PathChoice c{SimdLevel::plain, false, 0.0};
  const char* named = std::getenv("OMBRISK_STEP_VECTOR");
  const std::optional<SimdLevel> level = named ? parse_step_vector(named) : std::nullopt;
  const SimdLevel widest = widest_simd_level();
  if (named && !level) {
    std::fprintf(stderr,
                 "ombrisk: OMBRISK_STEP_VECTOR=%s is not one of plain, sse2, avx2, avx512, "
                 "fastest; the step chooses its own\n",
                 named);
  }
  if (level && *level != SimdLevel::automatic) {
    c.level = static_cast<int>(*level) < static_cast<int>(widest) ? *level : widest;
    c.from_environment = true;
  } else {
    c.level = fastest_simd_level(widest_timed_simd_level());
  }
  c.probe_ms = std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
  return c;
}

}  // namespace

std::optional<SimdLevel> parse_step_vector(std::string_view text) {
  if (text == "plain") return SimdLevel::plain;
  if (text == "sse2") return SimdLevel::sse2;
  if (text == "avx2") return SimdLevel::avx2;
  if (text == "avx512") return SimdLevel::avx512;
  if (text == "fastest" || text.empty()) return SimdLevel::automatic;
  return std::nullopt;
}

SimdLevel fastest_simd_level(SimdLevel widest) {
  if (widest == SimdLevel::plain || widest == SimdLevel::sse2) return widest;
  std::vector<SimdLevel> levels;
  for (int l = static_cast<int>(SimdLevel::sse2); l <= static_cast<int>(widest); ++l) {
    levels.push_back(static_cast<SimdLevel>(l));
  }
  Probe probe;
  for (SimdLevel level : levels) {  // warm, and each path's one-time checks done
    TrialLevel trial(level);
    probe.pass();
    probe.pass();
  }
  using Clock = std::chrono::steady_clock;
  std::vector<double> best(levels.size(), std::numeric_limits<double>::infinity());
  for (int round = 0; round < kRounds; ++round) {
    // Each level in turn, starting from another one each round, so that a
    // change in the machine's speed falls on all of them alike; the least
    // of each level's times, the one least disturbed.
    for (std::size_t i = 0; i < levels.size(); ++i) {
      const std::size_t k = (i + static_cast<std::size_t>(round)) % levels.size();
      TrialLevel trial(levels[k]);
      const auto t0 = Clock::now();
      probe.pass();
      best[k] = std::min(best[k], std::chrono::duration<double>(Clock::now() - t0).count());
    }
  }
  const double fastest = *std::min_element(best.begin(), best.end());
  for (std::size_t k = 0; k < levels.size(); ++k) {
    if (best[k] <= fastest * kMargin) return levels[k];
  }
  return levels.back();
}

const PathChoice& path_choice() {
  static const PathChoice choice = make_choice();
  return choice;
}

}  // namespace ombrisk::step_detail
