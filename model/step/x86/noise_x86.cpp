// The noise four stomata at a time with AVX2 (on the AVX2 and AVX-512
// levels): Philox's rounds are integer multiplies, exclusive ors and
// additions, and the quantile's central part IEEE operations in the scalar
// order, so each lane gives the scalar code's bits exactly.
#include <immintrin.h>

#include <array>
#include <cmath>

#include "model/step/noise_bits.h"
#include "model/step/x86/pinned_vector.h"
#include "model/step/step_rows.h"
#include "model/stoma_noise.h"

namespace ombrisk::step_detail {

namespace {

// Stomata [k, k + 4): each 64-bit lane holds one 32-bit word of the counter.
__attribute__((target("avx2"))) void philox_quads(std::uint32_t step_lo, std::uint32_t step_hi,
                                                  const std::array<std::uint32_t, 20>& keys,
                                                  const int* stomata, int n,
                                                  std::uint64_t* bits) {
  const __m256i m0 = _mm256_set1_epi64x(0xD2511F53), m1 = _mm256_set1_epi64x(0xCD9E8D57);
  const __m256i low = _mm256_set1_epi64x(0xffffffff);
  int k = 0;
  for (; k + 4 <= n; k += 4) {
    __m256i c0 = _mm256_set1_epi64x(step_lo), c1 = _mm256_set1_epi64x(step_hi);
    __m256i c2 = _mm256_cvtepu32_epi64(_mm_loadu_si128(reinterpret_cast<const __m128i*>(stomata + k)));
    __m256i c3 = _mm256_setzero_si256();
    for (int round = 0; round < 10; ++round) {
      const __m256i k0 = _mm256_set1_epi64x(keys[2 * round]), k1 = _mm256_set1_epi64x(keys[2 * round + 1]);
      const __m256i p0 = _mm256_mul_epu32(m0, c0), p1 = _mm256_mul_epu32(m1, c2);
      c0 = _mm256_xor_si256(_mm256_xor_si256(_mm256_srli_epi64(p1, 32), c1), k0);
      c1 = _mm256_and_si256(p1, low);
      c2 = _mm256_xor_si256(_mm256_xor_si256(_mm256_srli_epi64(p0, 32), c3), k1);
      c3 = _mm256_and_si256(p0, low);
    }
    // (r0 << 21) ^ (r1 >> 11): the 53 bits noise_uniform takes.
    const __m256i b = _mm256_xor_si256(_mm256_slli_epi64(c0, 21), _mm256_srli_epi64(c1, 11));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(bits + k), b);
  }
  _mm256_zeroupper();
  for (; k < n; ++k) {
    bits[k] = noise_uniform_bits((std::uint64_t{keys[1]} << 32) | keys[0],
                                 (std::uint64_t{step_hi} << 32) | step_lo,
                                 static_cast<std::uint32_t>(stomata[k]));
  }
}

// One value in every lane.
__attribute__((target("avx2"))) inline __m256d c(double v) { return _mm256_set1_pd(v); }

// portable_log of four positive normal values, each lane as the scalar code
// does it: x = m 2^k from the bits, m in [sqrt(1/2), sqrt(2)), f = m - 1,
// then the polynomial in s = f / (2 + f). (Its early answer for f = 0 is
// what the formula gives then too.)
__attribute__((target("avx2"))) inline __m256d log_quad(__m256d x) {
  const __m256i bits = _mm256_castpd_si256(x);
  __m256d m = _mm256_castsi256_pd(
      _mm256_or_si256(_mm256_and_si256(bits, _mm256_set1_epi64x(0x000fffffffffffffLL)),
                      _mm256_set1_epi64x(0x3fe0000000000000LL)));
  // The exponent field as a double: its bits under those of 2^52, less 2^52.
  const __m256d two52 = _mm256_set1_pd(0x1p52);
  __m256d k = _mm256_sub_pd(
      _mm256_castsi256_pd(_mm256_or_si256(_mm256_srli_epi64(bits, 52), _mm256_castpd_si256(two52))),
      two52);
  k = _mm256_sub_pd(k, _mm256_set1_pd(1022.0));
  const __m256d small = _mm256_cmp_pd(m, _mm256_set1_pd(0.70710678118654752440), _CMP_LT_OQ);
  m = _mm256_blendv_pd(m, mul_pd(m, _mm256_set1_pd(2.0)), small);
  k = _mm256_sub_pd(k, _mm256_and_pd(small, _mm256_set1_pd(1.0)));
  const double* lg = kLogPolynomial;
  const __m256d f = _mm256_sub_pd(m, c(1.0));
  const __m256d s = _mm256_div_pd(f, add_pd(c(2.0), f));
  const __m256d z = mul_pd(s, s), w = mul_pd(z, z);
  const __m256d t1 = mul_pd(w, add_pd(c(lg[1]), mul_pd(w, add_pd(c(lg[3]), mul_pd(w, c(lg[5]))))));
  const __m256d t2 = mul_pd(
      z, add_pd(c(lg[0]), mul_pd(w, add_pd(c(lg[2]), mul_pd(w, add_pd(c(lg[4]), mul_pd(w, c(lg[6]))))))));
  const __m256d r = add_pd(t2, t1);
  const __m256d half_f2 = mul_pd(mul_pd(c(0.5), f), f);
  const __m256d tail = add_pd(mul_pd(s, add_pd(half_f2, r)), mul_pd(k, c(kLn2Lo)));
  return _mm256_sub_pd(mul_pd(k, c(kLn2Hi)), _mm256_sub_pd(_mm256_sub_pd(half_f2, tail), f));
}

// p(x) by Horner's rule from the constant term c[0], as the scalar poly.
__attribute__((target("avx2"))) inline __m256d poly_quad(const double* c, __m256d x) {
  __m256d v = _mm256_set1_pd(c[7]);
  for (int i = 6; i >= 0; --i) v = add_pd(mul_pd(v, x), _mm256_set1_pd(c[i]));
  return v;
}

// The central part of normal_quantile for u[k .. k + 4), every whole quad,
// each lane as the scalar code does it: q = u - 1/2, r = 0.180625 - q * q,
// then q * A(r) / B(r). Returns how many were done.
__attribute__((target("avx2"))) int central_quads(const double* u, int n, double* z) {
  int k = 0;
  for (; k + 4 <= n; k += 4) {
    const __m256d q = _mm256_sub_pd(_mm256_loadu_pd(u + k), c(0.5));
    const __m256d r = _mm256_sub_pd(c(0.180625), mul_pd(q, q));
    _mm256_storeu_pd(z + k, _mm256_div_pd(mul_pd(q, poly_quad(kQuantileCentralNumerator, r)),
                                          poly_quad(kQuantileCentralDenominator, r)));
  }
  _mm256_zeroupper();
  return k;
}

// The tail of normal_quantile up to r = 5 for u[k .. k + 4), every whole
// quad, each lane as the scalar code does it; a lane further out (u within
// about 1e-11 of 0 or 1) is marked in `redo` for the scalar code. Returns
// how many were done.
__attribute__((target("avx2"))) int tail_quads(const double* u, int n, double* z,
                                               unsigned char* redo) {
  const __m256d sign = c(-0.0);
  int k = 0;
  for (; k + 4 <= n; k += 4) {
    const __m256d uk = _mm256_loadu_pd(u + k);
    const __m256d low = _mm256_cmp_pd(_mm256_sub_pd(uk, c(0.5)), _mm256_setzero_pd(), _CMP_LT_OQ);
    const __m256d side = _mm256_blendv_pd(_mm256_sub_pd(c(1.0), uk), uk, low);
    const __m256d rt = _mm256_sqrt_pd(_mm256_xor_pd(log_quad(side), sign));
    const __m256d x = _mm256_sub_pd(rt, c(1.6));
    const __m256d v = _mm256_div_pd(poly_quad(kQuantileTailNumerator, x),
                                    poly_quad(kQuantileTailDenominator, x));
    _mm256_storeu_pd(z + k, _mm256_blendv_pd(v, _mm256_xor_pd(v, sign), low));
    const int near = _mm256_movemask_pd(_mm256_cmp_pd(rt, c(5.0), _CMP_LE_OQ));
    for (int i = 0; i < 4; ++i) redo[k + i] = static_cast<unsigned char>(~near >> i & 1);
  }
  _mm256_zeroupper();
  return k;
}

}  // namespace

void normal_quantiles(const double* u, int n, double* z) {
  const SimdLevel level = simd_level();
  constexpr int kMost = 64;  // a batch of noise_normals
  if ((level != SimdLevel::avx2 && level != SimdLevel::avx512) || n > kMost) {
    for (int k = 0; k < n; ++k) z[k] = normal_quantile(u[k]);
    return;
  }
  // The central part for all; the tails (a few in a hundred) gathered, four
  // at a time, and put back.
  const int central = central_quads(u, n, z);
  for (int k = central; k < n; ++k) z[k] = normal_quantile(u[k]);
  int at[kMost], tails = 0;
  double tail_u[kMost] = {}, tail_z[kMost];
  for (int k = 0; k < central; ++k) {
    if (!(std::fabs(u[k] - 0.5) <= 0.425)) {
      at[tails] = k;
      tail_u[tails++] = u[k];
    }
  }
  unsigned char redo[kMost];
  const int done = tail_quads(tail_u, tails, tail_z, redo);
  for (int t = 0; t < tails; ++t) {
    z[at[t]] = t < done && !redo[t] ? tail_z[t] : normal_quantile(tail_u[t]);
  }
}

void noise_bits(std::uint64_t seed, std::uint64_t step, const int* stomata, int n,
                std::uint64_t* bits) {
  const SimdLevel level = simd_level();
  if (level != SimdLevel::avx2 && level != SimdLevel::avx512) {
    for (int k = 0; k < n; ++k) bits[k] = noise_uniform_bits(seed, step, static_cast<std::uint32_t>(stomata[k]));
    return;
  }
  // The key of each round, as philox4x32_10 bumps it.
  std::array<std::uint32_t, 20> keys;
  std::uint32_t k0 = static_cast<std::uint32_t>(seed), k1 = static_cast<std::uint32_t>(seed >> 32);
  for (int round = 0; round < 10; ++round) {
    if (round > 0) {
      k0 += 0x9E3779B9u;
      k1 += 0xBB67AE85u;
    }
    keys[2 * round] = k0;
    keys[2 * round + 1] = k1;
  }
  philox_quads(static_cast<std::uint32_t>(step), static_cast<std::uint32_t>(step >> 32), keys,
               stomata, n, bits);
}

}  // namespace ombrisk::step_detail
