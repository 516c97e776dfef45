#include "analysis/fft.h"

#include <cmath>
#include <utility>

namespace ombrisk::analysis {

std::size_t fft_size_for(std::size_t n) {
  std::size_t s = 1;
  while (s < n) s <<= 1;
  return s;
}

Fft::Fft(std::size_t n) : n_(n) {
  twiddle_.assign(n / 2 > 0 ? n / 2 : 1, {1.0, 0.0});
  // e^(-2 pi i / m) for m = 4, 8, ... by the half-angle formulas, from
  // e^(-i pi / 2) = -i; then e^(-2 pi i k / n) as products of those.
  std::vector<std::complex<double>> root;  // root[b] = e^(-2 pi i 2^b / n)
  std::size_t levels = 0;
  while ((std::size_t{1} << levels) < n) ++levels;
  root.resize(levels);
  double c = 0.0, s = 1.0;  // cos and sin of 2 pi / 4
  for (std::size_t m = 4, b = levels >= 2 ? levels - 2 : 0; m <= n; m <<= 1) {
    if (m > 4) {
      const double half_c = std::sqrt((1.0 + c) * 0.5);
      s = s / (2.0 * half_c);
      c = half_c;
    }
    root[b] = {c, -s};  // angle 2 pi / m = 2 pi 2^b / n
    if (b == 0) break;
    --b;
  }
  if (levels >= 1) root[levels - 1] = {-1.0, 0.0};  // 2^(levels-1) / n = 1/2
  for (std::size_t b = 0; b + 1 < levels; ++b) {
    const std::size_t base = std::size_t{1} << b;
    for (std::size_t t = 0; t < base; ++t) twiddle_[base + t] = root[b] * twiddle_[t];
  }
  for (std::size_t i = 1, j = 0; i < n; ++i) {
    std::size_t bit = n >> 1;
    for (; j & bit; bit >>= 1) j ^= bit;
    j ^= bit;
    if (i < j) {
      reversed_.push_back(i);
      reversed_.push_back(j);
    }
  }
}

void Fft::transform(std::complex<double>* x, bool inverse) const {
  for (std::size_t k = 0; k < reversed_.size(); k += 2) std::swap(x[reversed_[k]], x[reversed_[k + 1]]);
  double* v = reinterpret_cast<double*>(x);
  const double* w = reinterpret_cast<const double*>(twiddle_.data());
  const double sign = inverse ? -1.0 : 1.0;
  for (std::size_t len = 2; len <= n_; len <<= 1) {
    const std::size_t half = len >> 1, stride = n_ / len;
    for (std::size_t i = 0; i < n_; i += len) {
      for (std::size_t k = 0; k < half; ++k) {
        const double wr = w[2 * k * stride], wi = sign * w[2 * k * stride + 1];
        double* a = v + 2 * (i + k);
        double* b = v + 2 * (i + k + half);
        const double br = b[0] * wr - b[1] * wi;
        const double bi = b[0] * wi + b[1] * wr;
        b[0] = a[0] - br;
        b[1] = a[1] - bi;
        a[0] = a[0] + br;
        a[1] = a[1] + bi;
      }
    }
  }
}

namespace {

// out (cols x rows) = the transpose of in (rows x cols), in tiles that fit
// the cache.
void transpose(const std::complex<double>* in, std::complex<double>* out, std::size_t rows,
               std::size_t cols) {
  constexpr std::size_t kTile = 32;
  for (std::size_t r0 = 0; r0 < rows; r0 += kTile) {
    for (std::size_t c0 = 0; c0 < cols; c0 += kTile) {
      const std::size_t r1 = std::min(rows, r0 + kTile), c1 = std::min(cols, c0 + kTile);
      for (std::size_t r = r0; r < r1; ++r) {
        for (std::size_t c = c0; c < c1; ++c) out[c * rows + r] = in[r * cols + c];
      }
    }
  }
}

}  // namespace

void fft_2d(std::vector<std::complex<double>>& a, std::size_t rows, std::size_t cols,
            bool inverse) {
  std::vector<std::complex<double>> t(a.size());
  if (!inverse) {
    const Fft along(cols), down(rows);
    for (std::size_t r = 0; r < rows; ++r) along.transform(a.data() + r * cols, false);
    transpose(a.data(), t.data(), rows, cols);
    for (std::size_t c = 0; c < cols; ++c) down.transform(t.data() + c * rows, false);
  } else {
    // `a` is transposed: cols rows of `rows` values.
    const Fft along(cols), down(rows);
    for (std::size_t c = 0; c < cols; ++c) down.transform(a.data() + c * rows, true);
    transpose(a.data(), t.data(), cols, rows);
    for (std::size_t r = 0; r < rows; ++r) along.transform(t.data() + r * cols, true);
  }
  a.swap(t);
}

}  // namespace ombrisk::analysis
