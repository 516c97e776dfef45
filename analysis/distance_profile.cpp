#include "analysis/distance_profile.h"

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstddef>
#include <limits>

#include "analysis/fft.h"
#include "analysis/hex_lattice.h"

namespace ombrisk::analysis {

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
using Complex = std::complex<double>;

// The lattice laid out in axial coordinates (q = column, r + shift along the
// slant) in an array padded so that the transforms' wrap-around never mixes
// displacements up to max_distance.
struct AxialGrid {
  std::size_t width = 0, height = 0;  // padded: q across, r down
  int shift = 0;                      // added to the axial r to make it >= 0

  AxialGrid(int rows, int cols, int max_distance) {
    shift = cols / 2;  // ceil((cols - 1) / 2)
    const int q_span = cols, r_span = rows + shift;
    width = fft_size_for(static_cast<std::size_t>(q_span + std::min(max_distance, q_span - 1)));
    height = fft_size_for(static_cast<std::size_t>(r_span + std::min(max_distance, r_span - 1)));
  }
  std::size_t index(int row, int col) const {
    const Axial a = to_axial({row, col});
    return static_cast<std::size_t>(a.r + shift) * width + static_cast<std::size_t>(a.q);
  }
};

// Per cell: members F, the sum of their values G and of their squares H.
// Returns the pair counts and the two sums of the profile by distance.
struct PairSums {
  std::vector<double> pairs, product, square_difference;
};

PairSums pair_sums(const AxialGrid& g, std::vector<Complex>& fg, std::vector<Complex>& h,
                   int max_distance) {
  const std::size_t w = g.width, ht = g.height;
  fft_2d(fg, ht, w, false);
  fft_2d(h, ht, w, false);
  // Transposed spectra: frequency (u across q, v down r) at u * ht + v. The
  // spectra of the real F and G come apart through Z(-k) = conj of theirs.
  for (std::size_t u = 0; u < w; ++u) {
    const std::size_t nu = (w - u) % w;
    for (std::size_t v = 0; v < ht; ++v) {
      const std::size_t nv = (ht - v) % ht;
      const std::size_t k = u * ht + v, nk = nu * ht + nv;
      if (nk < k) continue;
      const Complex z = fg[k], zn = std::conj(fg[nk]);
      const Complex f = (z + zn) * 0.5, gg = (z - zn) * Complex(0.0, -0.5);
      const Complex fn = std::conj(f), gn = std::conj(gg);  // at -k
      fg[k] = Complex(std::norm(f), std::norm(gg));
      h[k] = h[k] * std::conj(f);
      if (nk != k) {
        fg[nk] = Complex(std::norm(fn), std::norm(gn));
        h[nk] = h[nk] * std::conj(fn);
      }
    }
  }
  fft_2d(fg, ht, w, true);
  fft_2d(h, ht, w, true);
  const double scale = 1.0 / (static_cast<double>(w) * static_cast<double>(ht));
  PairSums s;
  s.pairs.assign(static_cast<std::size_t>(max_distance) + 1, 0.0);
  s.product = s.pairs;
  s.square_difference = s.pairs;
  const long long kw = static_cast<long long>(w), kh = static_cast<long long>(ht);
  const int dq_max = static_cast<int>(std::min<long long>(max_distance, kw / 2));
  const int dr_max = static_cast<int>(std::min<long long>(max_distance, kh / 2));
  for (int dr = -dr_max; dr <= dr_max; ++dr) {
    for (int dq = -dq_max; dq <= dq_max; ++dq) {
      const int d = axial_distance(dq, dr);
      if (d > max_distance) continue;
      const std::size_t i = static_cast<std::size_t>((dr + kh) % kh) * w +
                            static_cast<std::size_t>((dq + kw) % kw);
      const double ff = std::nearbyint(fg[i].real() * scale);
      const double gg = fg[i].imag() * scale, hf = h[i].real() * scale;
      s.pairs[d] += ff;
      s.product[d] += gg;
      // Over ordered pairs, F_b H_a and F_a H_b sum alike.
      s.square_difference[d] += 2.0 * hf - 2.0 * gg;
    }
  }
  return s;
}

DistanceProfile finish(const PairSums& s, double mean, double variance, std::int64_t members) {
  DistanceProfile out;
  out.mean = mean;
  out.variance = variance;
  out.members = members;
  out.pairs = s.pairs;
  const std::size_t n = s.pairs.size();
  out.correlation.assign(n, kNaN);
  out.variogram.assign(n, kNaN);
  for (std::size_t k = 0; k < n; ++k) {
    if (s.pairs[k] <= 0.0) continue;
    // (At distance 0 these are 0 and 1, but for members sharing a cell.)
    out.variogram[k] = std::max(0.0, s.square_difference[k] / (2.0 * s.pairs[k]));
    if (variance > 0.0) out.correlation[k] = s.product[k] / (s.pairs[k] * variance);
  }
  return out;
}

int clamp_distance(int rows, int cols, int max_distance) {
  return std::max(0, std::min(max_distance, lattice_diameter(rows, cols)));
}

}  // namespace

int lattice_diameter(int rows, int cols) {
  if (rows <= 0 || cols <= 0) return 0;
  return std::max(hex_distance({0, 0}, {rows - 1, cols - 1}),
                  hex_distance({rows - 1, 0}, {0, cols - 1}));
}

DistanceProfile field_profile(const double* p, int rows, int cols, int max_distance) {
  const int k_max = clamp_distance(rows, cols, max_distance);
  const std::size_t n = static_cast<std::size_t>(std::max(rows, 0)) * std::max(cols, 0);
  double sum = 0.0;
  std::int64_t members = 0;
  for (std::size_t i = 0; i < n; ++i) {
    if (!std::isnan(p[i])) {
      sum += p[i];
      ++members;
    }
  }
  if (members == 0) return finish(PairSums{std::vector<double>(k_max + 1, 0.0), {}, {}}, kNaN, kNaN, 0);
  const double mean = sum / static_cast<double>(members);
  double squares = 0.0;
  const AxialGrid g(rows, cols, k_max);
  std::vector<Complex> fg(g.width * g.height), h(g.width * g.height);
  for (int r = 0; r < rows; ++r) {
    for (int c = 0; c < cols; ++c) {
      const double v = p[static_cast<std::size_t>(r) * cols + c];
      if (std::isnan(v)) continue;
      const double y = v - mean;
      squares += y * y;
      const std::size_t i = g.index(r, c);
      fg[i] = Complex(1.0, y);
      h[i] = Complex(y * y, 0.0);
    }
  }
  return finish(pair_sums(g, fg, h, k_max), mean, squares / static_cast<double>(members), members);
}

DistanceProfile site_profile(int rows, int cols, const int* row, const int* col, const double* v,
                             int count, int max_distance) {
  const int k_max = clamp_distance(rows, cols, max_distance);
  double sum = 0.0;
  std::int64_t members = 0;
  for (int i = 0; i < count; ++i) {
    if (!std::isnan(v[i])) {
      sum += v[i];
      ++members;
    }
  }
  if (members == 0) return finish(PairSums{std::vector<double>(k_max + 1, 0.0), {}, {}}, kNaN, kNaN, 0);
  const double mean = sum / static_cast<double>(members);
  double squares = 0.0;
  const AxialGrid g(rows, cols, k_max);
  std::vector<Complex> fg(g.width * g.height), h(g.width * g.height);
  for (int i = 0; i < count; ++i) {
    if (std::isnan(v[i])) continue;
    const double y = v[i] - mean;
    squares += y * y;
    const std::size_t k = g.index(row[i], col[i]);
    fg[k] += Complex(1.0, y);
    h[k] += Complex(y * y, 0.0);
  }
  return finish(pair_sums(g, fg, h, k_max), mean, squares / static_cast<double>(members), members);
}

double correlation_length(const std::vector<double>& correlation) {
  const double level = 0.36787944117144233;  // 1/e
  // Distances without pairs (NaN) are stepped over: stomata kept apart by
  // their spacing have none at the shortest distances.
  std::size_t last = correlation.size();
  for (std::size_t k = 0; k < correlation.size(); ++k) {
    const double here = correlation[k];
    if (std::isnan(here)) continue;
    if (last == correlation.size()) {
      if (here <= level) return kNaN;  // no start above 1/e to fall from
      last = k;
      continue;
    }
    const double before = correlation[last];
    if (here <= level) {
      return static_cast<double>(last) +
             static_cast<double>(k - last) * (before - level) / (before - here);
    }
    last = k;
  }
  return kNaN;
}

}  // namespace ombrisk::analysis
