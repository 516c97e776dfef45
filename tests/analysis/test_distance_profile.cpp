// The correlation function and variogram against direct sums over all pairs
// of cells, and the transform they use against a plain Fourier sum.
#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <limits>
#include <random>
#include <vector>
#include <numbers>

#include "analysis/distance_profile.h"
#include "analysis/fft.h"
#include "analysis/hex_lattice.h"

namespace {

using namespace ombrisk::analysis;
// NaN marks a cell that is not a member, which all_pairs skips, and a distance with no pairs in
// the expected profile; expect_same then requires both sides to agree on where the NaNs are.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

TEST(Fft, MatchesThePlainSum) {
  std::mt19937_64 rng(1);
  std::uniform_real_distribution<double> value(-1.0, 1.0);
  // Only power-of-two sizes from 1 to 256 are tried, and the allowed error grows with n because
  // rounding piles up over longer sums.
  for (std::size_t n = 1; n <= 256; n *= 2) {
    std::vector<std::complex<double>> x(n);
    for (auto& v : x) v = {value(rng), value(rng)};
    std::vector<std::complex<double>> y = x;
    Fft(n).transform(y.data(), false);
    for (std::size_t k = 0; k < n; ++k) {
      std::complex<double> sum = 0.0;
      for (std::size_t t = 0; t < n; ++t) {
        // Reducing k * t modulo n before scaling keeps the angle below 2 pi, so the reference sum
        // itself loses little precision for large k and t.
        sum += x[t] * std::polar(1.0, -2.0 * std::numbers::pi * static_cast<double>(k * t % n) / n);
      }
      ASSERT_NEAR(std::abs(y[k] - sum), 0.0, 1e-12 * n) << n << " " << k;
    }
    // The inverse is applied to the forward result and is not scaled, so it returns n times the
    // input; dividing by n must give back x.
    Fft(n).transform(y.data(), true);
    for (std::size_t t = 0; t < n; ++t) ASSERT_NEAR(std::abs(y[t] / double(n) - x[t]), 0.0, 1e-13);
  }
}

// The profile the definitions give, over every ordered pair of members.
DistanceProfile all_pairs(int rows, int cols, const std::vector<int>& row,
                          const std::vector<int>& col, const std::vector<double>& v, int k_max) {
  DistanceProfile d;
  double sum = 0.0;
  std::vector<std::size_t> members;
  for (std::size_t i = 0; i < v.size(); ++i) {
    if (!std::isnan(v[i])) {
      members.push_back(i);
      sum += v[i];
    }
  }
  d.members = static_cast<std::int64_t>(members.size());
  // Mean and variance divide by the member count, not by one less, so they are the population
  // values the profile is held to.
  d.mean = sum / members.size();
  double sq = 0.0;
  for (std::size_t i : members) sq += (v[i] - d.mean) * (v[i] - d.mean);
  d.variance = sq / members.size();
  // Distances stop at the lattice diameter even when k_max is larger, so every vector has
  // min(k_max, diameter) + 1 entries.
  const int k_cap = std::min(k_max, lattice_diameter(rows, cols));
  std::vector<double> prod(k_cap + 1, 0.0), diff(k_cap + 1, 0.0);
  d.pairs.assign(k_cap + 1, 0.0);
  // Ordered pairs count each unordered pair twice and pair every member with itself at distance 0,
  // so pairs[0] is at least the member count.
  for (std::size_t a : members) {
    for (std::size_t b : members) {
      const int k = hex_distance({row[a], col[a]}, {row[b], col[b]});
      if (k > k_cap) continue;
      d.pairs[k] += 1;
      prod[k] += (v[a] - d.mean) * (v[b] - d.mean);
      diff[k] += (v[a] - v[b]) * (v[a] - v[b]);
    }
  }
  for (int k = 0; k <= k_cap; ++k) {
    // With two members of values 1 and 3 one step apart, pairs[1] is 2 and diff[1] is 8, so the
    // variogram there is 8 / (2 * 2) = 2.
    d.correlation.push_back(d.pairs[k] > 0 ? prod[k] / d.pairs[k] / d.variance : kNaN);
    d.variogram.push_back(d.pairs[k] > 0 ? diff[k] / (2 * d.pairs[k]) : kNaN);
  }
  return d;
}

void expect_same(const DistanceProfile& got, const DistanceProfile& want, const std::string& what) {
  // Pair and member counts must match exactly; the sums are held only to a tolerance, and the
  // variogram's tolerance is relative to its size.
  ASSERT_EQ(got.pairs, want.pairs) << what;
  ASSERT_EQ(got.members, want.members) << what;
  EXPECT_NEAR(got.mean, want.mean, 1e-12) << what;
  EXPECT_NEAR(got.variance, want.variance, 1e-12) << what;
  for (std::size_t k = 0; k < want.pairs.size(); ++k) {
    ASSERT_EQ(std::isnan(got.correlation[k]), std::isnan(want.correlation[k])) << what << " k " << k;
    if (!std::isnan(want.correlation[k])) {
      ASSERT_NEAR(got.correlation[k], want.correlation[k], 1e-9) << what << " k " << k;
      ASSERT_NEAR(got.variogram[k], want.variogram[k], 1e-9 * (1 + want.variogram[k])) << what;
    }
  }
}

TEST(FieldProfile, MatchesAllPairsOnSmallLattices) {
  std::mt19937_64 rng(5);
  std::uniform_real_distribution<double> value(-2.0, 3.0);
  for (int trial = 0; trial < 300; ++trial) {
    const int rows = 1 + static_cast<int>(rng() % 11), cols = 1 + static_cast<int>(rng() % 12);
    // k_max runs up to rows + cols + 2, often past the diameter, so the cap at lattice_diameter is
    // exercised.
    const int k_max = static_cast<int>(rng() % (rows + cols + 3));
    std::vector<double> p(static_cast<std::size_t>(rows * cols));
    std::vector<int> row, col;
    // A smooth part, so that near cells go together, and noise.
    for (int r = 0; r < rows; ++r) {
      for (int c = 0; c < cols; ++c) {
        double& v = p[r * cols + c];
        v = std::sin(0.7 * r) + std::cos(0.4 * c) + 0.3 * value(rng);
        // About one cell in forty becomes NaN and drops out of the members.
        if (rng() % 40 == 0) v = kNaN;
        row.push_back(r);
        col.push_back(c);
      }
    }
    if (std::isnan(p[0])) p[0] = 1.0;  // at least one member
    const DistanceProfile got = field_profile(p.data(), rows, cols, k_max);
    expect_same(got, all_pairs(rows, cols, row, col, p, k_max),
                std::to_string(rows) + " x " + std::to_string(cols) + " to " +
                    std::to_string(k_max));
  }
}

TEST(SiteProfile, MatchesAllPairsWithSharedCells) {
  std::mt19937_64 rng(6);
  std::uniform_real_distribution<double> value(0.0, 1.0);
  for (int trial = 0; trial < 300; ++trial) {
    const int rows = 1 + static_cast<int>(rng() % 20), cols = 1 + static_cast<int>(rng() % 20);
    const int count = 1 + static_cast<int>(rng() % 40);
    std::vector<int> row(count), col(count);
    std::vector<double> v(count);
    for (int i = 0; i < count; ++i) {
      row[i] = static_cast<int>(rng() % rows);
      col[i] = static_cast<int>(rng() % cols);
      // About one site in five takes the previous site's cell, so distinct sites meet at distance
      // 0.
      if (i > 0 && rng() % 5 == 0) {
        row[i] = row[i - 1];
        col[i] = col[i - 1];
      }
      // Odd trials use values of 0 or 1 only, even trials continuous values.
      v[i] = trial % 2 ? (value(rng) > 0.5 ? 1.0 : 0.0) : value(rng);
    }
    const int k_max = static_cast<int>(rng() % 25);
    const DistanceProfile got =
        site_profile(rows, cols, row.data(), col.data(), v.data(), count, k_max);
    expect_same(got, all_pairs(rows, cols, row, col, v, k_max), "trial " + std::to_string(trial));
  }
}

TEST(FieldProfile, UniformFieldHasNoCorrelationAndZeroVariogram) {
  // Every value equals the mean, so the variance is 0 and each correlation is 0 / 0, a NaN, while
  // every squared difference is 0.
  std::vector<double> p(6 * 5, 2.5);
  const DistanceProfile d = field_profile(p.data(), 6, 5, 3);
  EXPECT_EQ(d.variance, 0.0);
  for (int k = 0; k <= 3; ++k) {
    EXPECT_TRUE(std::isnan(d.correlation[k]));
    EXPECT_NEAR(d.variogram[k], 0.0, 1e-15);
  }
}

TEST(CorrelationLength, InterpolatesWhereTheCorrelationFallsTo1OverE) {
  const double e1 = std::exp(-1.0);
  // exp(-k / 4): the length is 4 up to the straight line between 3 and 4.
  std::vector<double> c;
  for (int k = 0; k < 10; ++k) c.push_back(std::exp(-k / 4.0));
  EXPECT_NEAR(correlation_length(c), 4.0, 1e-12);
  c = {1.0, 0.5, 0.0};
  // 1/e, about 0.368, lies between 0.5 at k = 1 and 0 at k = 2, so the straight line crosses it
  // (0.5 - 1/e) / 0.5 past 1.
  EXPECT_NEAR(correlation_length(c), 1.0 + (0.5 - e1) / 0.5, 1e-12);
  EXPECT_TRUE(std::isnan(correlation_length({1.0, 0.9, 0.8})));  // never falls
  // A distance without pairs is stepped over.
  EXPECT_NEAR(correlation_length({1.0, kNaN, kNaN, 0.5, 0.0}), 3.0 + (0.5 - e1) / 0.5, 1e-12);
  // The NaN at k = 1 is skipped, and the line runs from 1 at k = 0 to 0 at k = 2, crossing 1/e at
  // 2 (1 - 1/e).
  EXPECT_NEAR(correlation_length({1.0, kNaN, 0.0}), 2.0 * (1.0 - e1), 1e-12);
  EXPECT_TRUE(std::isnan(correlation_length({kNaN, kNaN})));
}

}  // namespace
