// The operations of the step's exponential (exp_scalar.h) for a given
// multiply-add, and the scalar forms of the many-at-once exponentials.
// Internal to the step code.
#pragma once

#include <bit>
#include <cstdint>

#include "model/pinned_ops.h"
#include "model/step/exp_scalar.h"
#include "model/step/exp_table.h"

namespace ombrisk::step_detail {

// exp_scalar's operations, given a multiply-add rounded once, fma(a, b, c) =
// a * b + c. Values whose |x| is outside [2^-54, 512) take the special cases
// (1 + x for the tiny ones, zero, infinity and NaN as IEEE wants, the scaled
// forms near the ends of the range).
template <typename Fma>
inline double exp_with(double x, Fma fma) {
  using namespace exp_constants;
  const auto bits = std::bit_cast<std::uint64_t>(x);
  const std::uint32_t abstop = static_cast<std::uint32_t>(bits >> 52) & 0x7ff;
  bool scaled = false;  // 512 <= |x| < 1024: the result may leave the normal range
  if (abstop - 0x3c9u >= 0x408u - 0x3c9u) {
    if (abstop < 0x3c9u) return add_sd(1.0, x);  // |x| < 2^-54, zero and subnormals
    if (abstop >= 0x409u) {                        // |x| >= 1024, infinities, NaN
      if (bits == 0xfff0000000000000ull) return 0.0;
      if (abstop >= 0x7ffu) return add_sd(1.0, x);
      return (bits >> 63) ? 0.0 : std::bit_cast<double>(std::uint64_t{0x7ff0000000000000});
    }
    scaled = true;
  }
  double kd = fma(x, kInvLn2N, kShift);
  const std::uint64_t ki = std::bit_cast<std::uint64_t>(kd);
  kd = kd - kShift;
  double r = fma(kd, kNegLn2HiN, x);
  r = fma(kd, kNegLn2LoN, r);
  const std::uint64_t idx = 2 * (ki % 128);
  const double tail = std::bit_cast<double>(kTable[idx]);
  std::uint64_t sbits = kTable[idx + 1] + (ki << 45);
  const double r2 = r * r;
  const double low = fma(r, kC3, kC2);
  const double high = fma(r, kC5, kC4);
  const double tmp = fma(r2 * r2, high, fma(low, r2, r + tail));
  if (!scaled) {
    const double scale = std::bit_cast<double>(sbits);
    return fma(scale, tmp, scale);
  }
  if ((ki & 0x80000000u) == 0) {
    // k > 0: the scale's exponent may have overflowed by up to 460.
    sbits -= std::uint64_t{1009} << 52;
    const double scale = std::bit_cast<double>(sbits);
    return 0x1p1009 * fma(scale, tmp, scale);
  }
  // k < 0: rounded once to the right precision before the scaling into the
  // subnormal range, not twice. (No multiply-add here: the library's
  // compiler fuses none where the product has uses in two places.)
  sbits += std::uint64_t{1022} << 52;
  const double scale = std::bit_cast<double>(sbits);
  const double product = scale * tmp;
  double y = scale + product;
  if (y < 1.0) {
    double lo = (scale - y) + product;
    const double hi = 1.0 + y;
    lo = ((1.0 - hi) + y) + lo;
    y = (hi + lo) - 1.0;
    if (y == 0.0) y = 0.0;  // never -0.0
  }
  return 0x1p-1022 * y;
}

// exp_in_place and stoma_exponentials (exp_vector.h) one value at a time:
// what every vector path must match, and what runs where none applies.
inline void exp_in_place_scalar(double* v, int n) {
  for (int i = 0; i < n; ++i) v[i] = exp_scalar(v[i]);
}

inline void stoma_exponentials_scalar(const double* p, const int* at, int n, double pminj,
                                      double a, double* j) {
  for (int k = 0; k < n; ++k) j[k] = exp_scalar(-mul_sd(sub_sd(p[at[k]], pminj), a));
}

}  // namespace ombrisk::step_detail
