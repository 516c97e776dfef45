// Per-stoma parameters, per-cell maps and noise on J: each against a plain
// per-cell computation of one step, the uniform bits when the arrays hold the
// uniform values, thread counts, the noise's numbers, and the refusals.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "model/leaf_variation.h"
#include "model/model_state.h"
#include "model/placement.h"
#include "model/random.h"
#include "model/step/noise_bits.h"
#include "model/step/step_rows.h"
#include "model/stoma_noise.h"
#include "model/time_step.h"

namespace ombrisk {
namespace {

using step_detail::SimdLevel;

// A 200 x 200 lattice (large enough for several threads' chunks) with
// stomata on a spread of cells and p already uneven.
ModelState sample_model() {
  ModelState m;
  start_up_model(m);
  m.rows = m.cols = 200;
  m.cell_count = 200 * 200;
  m.stomata.stoma_count = 900;
  reset_lattice(m);
  allocate_stoma_table(m);
  for (int i = 0; i < 900; ++i) {
    m.stomata.stoma_row[i] = (i * 37) % 200;
    m.stomata.stoma_col[i] = (i * 91 + i / 7) % 200;
  }
  for (int r = 0; r < 200; ++r)
    for (int c = 0; c < 200; ++c) m.p_current[r][c] = -0.01 * ((r * 13 + c * 7) % 50);
  return m;
}

bool same_bits(const std::vector<double>& a, const std::vector<double>& b) {
  return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * sizeof(double)) == 0;
}

// One step computed cell by cell from the definitions: the hexagonal
// neighbours (even columns reach the row below at c +- 1, odd ones the row
// above), each cell's own kin and target, then each stoma's own flux taken
// out in table order. Returns the new p; `j` gets every J.
std::vector<double> reference_step(const ModelState& m, std::vector<double>& j) {
  const int R = m.rows, C = m.cols;
  const auto& v = m.variation;
  const auto at = [&](int r, int c) { return m.p_current[r][c]; };
  std::vector<double> out(static_cast<std::size_t>(R) * C);
  const double mean = m.mean_p;
  for (int r = 0; r < R; ++r) {
    for (int c = 0; c < C; ++c) {
      const double p = at(r, c);
      const bool up = r > 0, down = r + 1 < R, left = c > 0, right = c + 1 < C;
      const bool even = (c & 1) == 0;
      int k = up + down + left + right;
      double x = 0.0;
      std::vector<double> nb;
      if (even) {
        k += (down && left) + (down && right);
        if (up) nb.push_back(at(r - 1, c));
        if (down) nb.push_back(at(r + 1, c));
        if (left) nb.push_back(at(r, c - 1));
        if (right) nb.push_back(at(r, c + 1));
        if (down && left) nb.push_back(at(r + 1, c - 1));
        if (down && right) nb.push_back(at(r + 1, c + 1));
      } else {
        k += (up && left) + (up && right);
        if (up) nb.push_back(at(r - 1, c));
        if (down) nb.push_back(at(r + 1, c));
        if (up && left) nb.push_back(at(r - 1, c - 1));
        if (up && right) nb.push_back(at(r - 1, c + 1));
        if (left) nb.push_back(at(r, c - 1));
        if (right) nb.push_back(at(r, c + 1));
      }
      x = k * p;
      for (double n : nb) x -= n;
      const double kin = v.kin.empty() ? m.params.kin : v.kin[r][c];
      const double base = v.leaf_p.empty() ? m.params.leaf_p : v.leaf_p[r][c];
      const double target = m.params.offset_from_mean ? base + mean : base;
      const bool corner = (!up || !down) && (!left || !right);
      out[static_cast<std::size_t>(r) * C + c] =
          corner ? (p - x * m.params.kepi) + (target - p) * kin
                 : ((target - p) * kin - x * m.params.kepi) + p;
    }
  }
  const int n = m.stomata.stoma_count;
  j.assign(n, 0.0);
  for (int i = 0; i < n; ++i) {
    ModelParameters q = m.params;
    if (!v.Jmax.empty()) q.Jmax = v.Jmax[i];
    if (!v.Jo.empty()) q.Jo = v.Jo[i];
    if (!v.a.empty()) q.a = v.a[i];
    if (!v.pminj.empty()) q.pminj = v.pminj[i];
    const int r = m.stomata.stoma_row[i], c = m.stomata.stoma_col[i];
    j[i] = stoma_flux(q, at(r, c));
    if (m.params.j_noise_sd != 0.0) {
      j[i] += m.params.j_noise_sd * noise_normal(static_cast<std::uint32_t>(m.params.noise_seed),
                                                  static_cast<std::uint32_t>(m.step), i);
    }
  }
  for (int i = 0; i < n; ++i)
    out[static_cast<std::size_t>(m.stomata.stoma_row[i]) * C + m.stomata.stoma_col[i]] -= j[i];
  return out;
}

void vary_everything(ModelState& m) {
  const int n = m.stomata.stoma_count;
  std::vector<double> jmax(n), jo(n), a(n), pminj(n);
  for (int i = 0; i < n; ++i) {
    jmax[i] = 0.5 + 0.001 * i;
    jo[i] = 0.01 + 0.00001 * (i % 13);
    a[i] = 0.8 + 0.01 * (i % 29);
    pminj[i] = -10.0 + 0.003 * i;
  }
  ASSERT_EQ(set_stoma_parameter(m, "Jmax", jmax), "");
  ASSERT_EQ(set_stoma_parameter(m, "Jo", jo), "");
  ASSERT_EQ(set_stoma_parameter(m, "a", a), "");
  ASSERT_EQ(set_stoma_parameter(m, "pminj", pminj), "");
  std::vector<double> kin(static_cast<std::size_t>(m.rows) * m.cols), leaf(kin.size());
  for (std::size_t c = 0; c < kin.size(); ++c) {
    kin[c] = 0.005 + 0.0001 * (c % 97);
    leaf[c] = (c % 200 == 100) ? 0.0 : -0.5 - 0.001 * (c % 31);  // a vein down the middle
  }
  ASSERT_EQ(set_cell_map(m, "kin", m.rows, m.cols, kin), "");
  ASSERT_EQ(set_cell_map(m, "leaf_p", m.rows, m.cols, leaf), "");
}

class LevelReset {
 public:
  ~LevelReset() {
    step_detail::set_simd_level(SimdLevel::automatic);
    set_step_threads(0);
  }
};

TEST(LeafVariation, EachHeterogeneityMatchesAPlainPerCellStepOnEveryPathAndThreadCount) {
  LevelReset reset;
  for (int offset = 0; offset <= 1; ++offset) {
    for (double sd : {0.0, 0.05}) {
      ModelState m = sample_model();
      vary_everything(m);
      m.params.offset_from_mean = offset;
      m.params.j_noise_sd = sd;
      m.params.noise_seed = 7;
      m.mean_p = -0.2;
      m.step = 5;
      std::vector<double> j;
      const std::vector<double> want = reference_step(m, j);
      for (SimdLevel level : {SimdLevel::plain, SimdLevel::sse2, SimdLevel::avx2,
                              SimdLevel::avx512}) {
        for (int threads : {1, 3}) {
          step_detail::set_simd_level(level);
          set_step_threads(threads);
          ModelState run = m;
          advance_step(run);
          EXPECT_TRUE(same_bits(run.p_current.values, want))
              << "level " << int(level) << ", " << threads << " threads, offset " << offset;
          EXPECT_TRUE(same_bits(run.stomata.stoma_j, j)) << "noise sd " << sd;
        }
      }
    }
  }
}

// Maps on lattices of every width: the vector rows' first and last cells (a
// width that is not a multiple of 4 or 8, a row too short for an octet), a
// lattice of few rows, each map alone and both, with and without the offset,
// several threads; the new values and the statistics that ride along with
// the rows (mean and display bounds) give the plain rows' bits, over steps
// that write each row back into the lattice.
TEST(LeafVariation, MapsGiveThePlainBitsOnEveryWidthAndLevel) {
  LevelReset reset;
  enum Which { kin_only, leaf_only, both };
  for (const int side : {9, 13, 50, 100, 203}) {
    for (const int rows : {3, 7, side}) {
      for (const Which which : {kin_only, leaf_only, both}) {
        for (const int offset : {0, 1}) {
          ModelState m;
          start_up_model(m);
          m.rows = rows;
          m.cols = side;
          m.cell_count = rows * side;
          reset_lattice(m);
          std::vector<double> kin(static_cast<std::size_t>(m.cell_count)), leaf(kin.size());
          for (std::size_t c = 0; c < kin.size(); ++c) {
            m.p_current.values[c] = -0.01 * static_cast<double>((c * 7) % 23);
            kin[c] = 0.004 + 0.0003 * static_cast<double>(c % 11);
            leaf[c] = -0.1 * static_cast<double>(c % 5);
          }
          if (which != leaf_only) {
            ASSERT_EQ(set_cell_map(m, "kin", rows, side, kin), "");
          }
          if (which != kin_only) {
            ASSERT_EQ(set_cell_map(m, "leaf_p", rows, side, leaf), "");
          }
          m.params.offset_from_mean = offset;
          m.mean_p = -0.3;
          step_detail::set_simd_level(SimdLevel::plain);
          set_step_threads(1);
          ModelState want = m;
          for (int s = 0; s < 3; ++s) advance_step(want);
          for (SimdLevel level : {SimdLevel::sse2, SimdLevel::avx2, SimdLevel::avx512}) {
            for (const int threads : {1, 3}) {
              step_detail::set_simd_level(level);
              set_step_threads(threads);
              ModelState run = m;
              for (int s = 0; s < 3; ++s) advance_step(run);
              const auto where = [&] {
                return ::testing::Message() << side << " x " << rows << ", maps " << which
                                            << ", offset " << offset << ", level " << int(level)
                                            << ", " << threads << " threads";
              };
              EXPECT_TRUE(same_bits(run.p_current.values, want.p_current.values)) << where();
              EXPECT_EQ(std::bit_cast<std::uint64_t>(run.mean_p),
                        std::bit_cast<std::uint64_t>(want.mean_p)) << where();
              EXPECT_EQ(run.display.p_display_min, want.display.p_display_min) << where();
              EXPECT_EQ(run.display.p_display_max, want.display.p_display_max) << where();
            }
          }
        }
      }
    }
  }
}

TEST(LeafVariation, ArraysHoldingTheUniformValuesGiveTheUniformBits) {
  ModelState uniform = sample_model();
  ModelState varied = uniform;
  const int n = uniform.stomata.stoma_count;
  const std::size_t cells = uniform.p_current.values.size();
  ASSERT_EQ(set_stoma_parameter(varied, "Jmax", std::vector<double>(n, uniform.params.Jmax)), "");
  ASSERT_EQ(set_stoma_parameter(varied, "pminj", std::vector<double>(n, uniform.params.pminj)), "");
  ASSERT_EQ(set_cell_map(varied, "kin", uniform.rows, uniform.cols,
                         std::vector<double>(cells, uniform.params.kin)), "");
  ASSERT_EQ(set_cell_map(varied, "leaf_p", uniform.rows, uniform.cols,
                         std::vector<double>(cells, uniform.params.leaf_p)), "");
  uniform.params.offset_from_mean = varied.params.offset_from_mean = 1;
  for (int s = 0; s < 20; ++s) {
    advance_step(uniform);
    advance_step(varied);
  }
  EXPECT_TRUE(same_bits(uniform.p_current.values, varied.p_current.values));
  EXPECT_TRUE(same_bits(uniform.stomata.stoma_j, varied.stomata.stoma_j));
  EXPECT_EQ(uniform.mean_p, varied.mean_p);
}

TEST(StomaNoise, PhiloxGivesThePublishedAnswers) {
  using A4 = std::array<std::uint32_t, 4>;
  EXPECT_EQ(philox4x32_10({0, 0, 0, 0}, {0, 0}),
            (A4{0x6627e8d5, 0xe169c58d, 0xbc57ac4c, 0x9b00dbd8}));
  EXPECT_EQ(philox4x32_10({0xffffffff, 0xffffffff, 0xffffffff, 0xffffffff},
                          {0xffffffff, 0xffffffff}),
            (A4{0x408f276d, 0x41c83b0e, 0xa20bc7c6, 0x6d5451fd}));
  EXPECT_EQ(philox4x32_10({0x243f6a88, 0x85a308d3, 0x13198a2e, 0x03707344},
                          {0xa4093822, 0x299f31d0}),
            (A4{0xd16cfe09, 0x94fdcceb, 0x5001e420, 0x24126ea1}));
}

TEST(StomaNoise, TheLogAndTheQuantileAreCloseToTheLibrarys) {
  for (double x : {1e-300, 1e-20, 0.001, 0.3, 0.7071, 1.0, 1.5, 2.0, 1e10}) {
    EXPECT_NEAR(portable_log(x), std::log(x), 4e-16 * std::fabs(std::log(x)) + 1e-300) << x;
  }
  EXPECT_EQ(normal_quantile(0.5), 0.0);
  EXPECT_NEAR(normal_quantile(0.975), 1.959963984540054, 1e-14);
  EXPECT_NEAR(normal_quantile(0.025), -1.959963984540054, 1e-14);
  EXPECT_NEAR(normal_quantile(1e-10), -6.361340902404056, 1e-12);
}

// Over a million values of every size, the most often near 1 where the
// logarithm is hardest: never more than one unit in the last place from the
// C library's, and mostly its very bits (a wrong coefficient shows in both).
TEST(StomaNoise, OurLogIsWithinOneUnitOfTheLibrarysOverManyValues) {
  std::uint64_t state = 12345;
  const auto next = [&] {  // splitmix64
    std::uint64_t z = (state += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
  };
  int same = 0;
  const int n = 1000000;
  for (int i = 0; i < n; ++i) {
    const double mantissa = 0.5 + static_cast<double>(next() >> 11) * 0x1p-53 * 1.5;  // [0.5, 2)
    const double x = i % 2 ? std::ldexp(mantissa, static_cast<int>(next() % 2096) - 1073) : mantissa;
    const double ours = portable_log(x), theirs = std::log(x);
    const auto a = std::bit_cast<std::int64_t>(ours), b = std::bit_cast<std::int64_t>(theirs);
    same += a == b;
    // Same sign (or zero) so the bit patterns count units in the last place.
    ASSERT_TRUE(a == b || ((a < 0) == (b < 0) && std::llabs(a - b) <= 1)) << x;
  }
  EXPECT_GT(same, n * 0.95);
}

// The generator several stomata at a time gives each stoma's own numbers, on
// every level, for any count and any seed and step.
TEST(StomaNoise, ManyAtOnceGiveTheNumbersOfOneAtATime) {
  LevelReset reset;
  std::vector<int> stomata;
  for (int i = 0; i < 203; ++i) stomata.push_back((i * 7919) % 20000);
  const std::uint64_t seeds[] = {0, 7, 0xffffffffull, (std::uint64_t{0x5eed} << 32) | 3};
  for (SimdLevel level : {SimdLevel::plain, SimdLevel::sse2, SimdLevel::avx2, SimdLevel::avx512}) {
    step_detail::set_simd_level(level);
    for (const std::uint64_t seed : seeds) {
      for (const std::uint64_t step : {std::uint64_t{0}, std::uint64_t{12345}, std::uint64_t{1} << 40}) {
        for (const int n : {0, 1, 3, 4, 5, 64, 65, 203}) {
          std::vector<double> z(static_cast<std::size_t>(n) + 1, 99.0);
          noise_normals(seed, step, stomata.data(), n, z.data());
          for (int k = 0; k < n; ++k) {
            ASSERT_EQ(std::bit_cast<std::uint64_t>(z[k]),
                      std::bit_cast<std::uint64_t>(noise_normal(seed, step, stomata[k])))
                << "level " << int(level) << ", seed " << seed << ", n " << n << ", k " << k;
          }
          EXPECT_EQ(z[n], 99.0);  // nothing written past the end
        }
      }
    }
  }
}

// The step's noise added into J many stomata at a time, on every level: the
// bits of sd * noise_normal added one at a time with the pinned operations,
// for counts around the vector widths and blocks (so partial vectors and
// groups, and tails in every position), a J that is NaN, -0.0 or large, and
// nothing written outside the n values.
TEST(StomaNoise, NoiseAddedManyAtOnceGivesTheBitsOfOneAtATime) {
  LevelReset reset;
  std::vector<int> stomata;
  for (int i = 0; i < 300; ++i) stomata.push_back((i * 7919 + 13) % 20000);
  const double quiet_nan = std::bit_cast<double>(std::uint64_t{0xfff8000000001234});
  for (SimdLevel level : {SimdLevel::plain, SimdLevel::sse2, SimdLevel::avx2, SimdLevel::avx512}) {
    step_detail::set_simd_level(level);
    for (const std::uint64_t seed : {std::uint64_t{7}, (std::uint64_t{0x5eed} << 32) | 3}) {
      for (const std::uint64_t step : {std::uint64_t{0}, std::uint64_t{1} << 40}) {
        for (const int n : {0, 1, 3, 4, 5, 7, 8, 9, 15, 16, 17, 31, 33, 63, 64, 65, 129, 300}) {
          std::vector<double> j(static_cast<std::size_t>(n) + 2);
          for (std::size_t k = 0; k < j.size(); ++k) j[k] = 0.001 * static_cast<double>(k) - 0.05;
          if (n > 2) j[2] = quiet_nan;
          if (n > 5) j[5] = -0.0;
          if (n > 6) j[6] = 1e300;
          std::vector<double> want = j;
          for (int k = 0; k < n; ++k) {
            // (Only J may be NaN, so plain operations give the pinned ones' bits.)
            want[k + 1] += 0.02 * noise_normal(seed, step, static_cast<std::uint32_t>(stomata[k]));
          }
          step_detail::add_noise_terms(seed, step, stomata.data(), n, 0.02, j.data() + 1);
          ASSERT_TRUE(same_bits(j, want)) << "level " << int(level) << ", n " << n;
        }
      }
    }
  }
}

TEST(StomaNoise, OneStomasJOverManyStepsHasTheMeanAndVarianceOfTheNoise) {
  // The stoma's cell is held so that its flux is the same every step: what
  // varies is the noise alone.
  ModelState m;
  start_up_model(m);
  m.params.j_noise_sd = 0.25;
  m.params.noise_seed = 3;
  m.params.kepi = 0.0;
  m.params.kin = 0.0;
  const double flux = stoma_flux(m.params, 0.0);
  const int steps = 5000;
  double sum = 0.0, sum2 = 0.0;
  for (int s = 0; s < steps; ++s) {
    for (double& p : m.p_current.values) p = 0.0;
    m.step = s;
    advance_step(m);
    const double e = m.stomata.stoma_j[4] - flux;
    sum += e;
    sum2 += e * e;
  }
  const double mean = sum / steps, var = sum2 / steps - mean * mean;
  // Five standard errors either way.
  EXPECT_NEAR(mean, 0.0, 5 * 0.25 / std::sqrt(steps));
  EXPECT_NEAR(var, 0.0625, 5 * 0.0625 * std::sqrt(2.0 / steps));
}

TEST(LeafVariation, RefusalsLeaveTheModelAsItWas) {
  ModelState m = sample_model();
  const int n = m.stomata.stoma_count;
  const std::vector<double> good(n, 2.0);
  ASSERT_EQ(set_stoma_parameter(m, "Jmax", good), "");
  std::vector<double> bad = good;
  bad[3] = NAN;
  EXPECT_NE(set_stoma_parameter(m, "Jmax", std::vector<double>(n - 1, 1.0)), "");
  EXPECT_NE(set_stoma_parameter(m, "Jmax", bad), "");
  bad[3] = -1.0;
  EXPECT_NE(set_stoma_parameter(m, "a", bad), "");
  EXPECT_EQ(set_stoma_parameter(m, "pminj", bad), "");  // pminj may be negative
  EXPECT_NE(set_stoma_parameter(m, "kepi", good), "");
  EXPECT_EQ(m.variation.Jmax, good);
  EXPECT_TRUE(m.variation.a.empty());
  const std::size_t cells = m.p_current.values.size();
  EXPECT_NE(set_cell_map(m, "kin", m.rows, m.cols + 1, std::vector<double>(cells + m.rows, 0.0)), "");
  std::vector<double> map(cells, 0.01);
  map[77] = INFINITY;
  EXPECT_NE(set_cell_map(m, "kin", m.rows, m.cols, map), "");
  map[77] = -0.01;
  EXPECT_NE(set_cell_map(m, "kin", m.rows, m.cols, map), "");
  EXPECT_NE(set_cell_map(m, "Jmax", m.rows, m.cols, std::vector<double>(cells, 1.0)), "");
  EXPECT_TRUE(m.variation.kin.empty());
  EXPECT_NE(draw_stoma_parameter(m, "Jo", Spread::normal, 0.01, -0.1, 1), "");
  EXPECT_NE(draw_stoma_parameter(m, "Jo", Spread::log_normal, -1.0, 0.1, 1), "");
  EXPECT_TRUE(m.variation.Jo.empty());
}

TEST(LeafVariation, DrawnSpreadsAreValidSeededAndHaveTheirMeanAndSd) {
  ModelState m = sample_model();
  ASSERT_EQ(draw_stoma_parameter(m, "Jmax", Spread::normal, 1.0, 0.2, 11), "");
  ASSERT_EQ(draw_stoma_parameter(m, "a", Spread::log_normal, 1.0, 0.5, 11), "");
  ModelState again = sample_model();
  ASSERT_EQ(draw_stoma_parameter(again, "Jmax", Spread::normal, 1.0, 0.2, 11), "");
  EXPECT_EQ(m.variation.Jmax, again.variation.Jmax);
  for (const auto* v : {&m.variation.Jmax, &m.variation.a}) {
    double s = 0.0, s2 = 0.0;
    for (double x : *v) {
      EXPECT_GT(x, 0.0);
      s += x;
      s2 += x * x;
    }
    const double n = static_cast<double>(v->size()), mean = s / n;
    EXPECT_NEAR(mean, 1.0, 0.05);
    EXPECT_NEAR(std::sqrt(s2 / n - mean * mean), v == &m.variation.Jmax ? 0.2 : 0.5, 0.07);
  }
}

// The step keeps each stoma's parameters in its own order from one step to
// the next: two leaves stepped in turn on one thread, a uniform value changed
// beside an array, an array set anew and a stoma moved to another row must
// each be seen at the next step.
TEST(LeafVariation, EachStepTakesTheParametersAsTheyAreNow) {
  ModelState first = sample_model(), second = sample_model();
  vary_everything(first);
  const int n = second.stomata.stoma_count;
  std::vector<double> jo(static_cast<std::size_t>(n));
  for (int i = 0; i < n; ++i) jo[static_cast<std::size_t>(i)] = 0.02 + 0.0001 * (i % 17);
  ASSERT_EQ(set_stoma_parameter(second, "Jo", jo), "");
  const auto step_matches_reference = [](ModelState& m, const char* what) {
    std::vector<double> j;
    const std::vector<double> want = reference_step(m, j);
    advance_step(m);
    EXPECT_TRUE(same_bits(m.p_current.values, want)) << what;
    EXPECT_TRUE(same_bits(m.stomata.stoma_j, j)) << what;
  };
  step_matches_reference(first, "first leaf");
  step_matches_reference(second, "second leaf, after the first");
  step_matches_reference(first, "first leaf again");
  step_matches_reference(second, "second leaf again");
  second.params.Jmax = 1.7;  // uniform, beside the Jo array
  step_matches_reference(second, "uniform Jmax changed");
  for (double& x : jo) x *= 1.5;
  ASSERT_EQ(set_stoma_parameter(second, "Jo", jo), "");
  step_matches_reference(second, "Jo array set anew");
  second.stomata.stoma_row[5] = (second.stomata.stoma_row[5] + 101) % second.rows;
  step_matches_reference(second, "a stoma moved to another row");
}

TEST(LeafVariation, ANewTableOrLatticeDropsArraysThatNoLongerFit) {
  ModelState m = sample_model();
  ASSERT_EQ(set_stoma_parameter(m, "Jo", std::vector<double>(900, 0.02)), "");
  ASSERT_EQ(set_cell_map(m, "kin", 200, 200, std::vector<double>(40000, 0.02)), "");
  EXPECT_TRUE(leaf_is_heterogeneous(m));
  m.stomata.stoma_count = 10;
  allocate_stoma_table(m);
  EXPECT_TRUE(m.variation.Jo.empty());
  m.rows = m.cols = 100;
  reset_lattice(m);
  EXPECT_TRUE(m.variation.kin.empty());
  EXPECT_FALSE(leaf_is_heterogeneous(m));
}

}  // namespace
}  // namespace ombrisk
