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

// The central part of normal_quantile for u[k .. k + 4), each lane as the
// scalar code does it: q = u - 1/2, r = 0.180625 - q * q, then
// q * A(r) / B(r) with A and B by Horner's rule.
__attribute__((target("avx2"))) int central_quads(const double* u, int n, double* z) {
  const __m256d half = _mm256_set1_pd(0.5), r0 = _mm256_set1_pd(0.180625);
  int k = 0;
  for (; k + 4 <= n; k += 4) {
    const __m256d q = _mm256_sub_pd(_mm256_loadu_pd(u + k), half);
    const __m256d r = _mm256_sub_pd(r0, mul_pd(q, q));
    __m256d a = _mm256_set1_pd(kQuantileCentralNumerator[7]);
    __m256d b = _mm256_set1_pd(kQuantileCentralDenominator[7]);
    for (int i = 6; i >= 0; --i) {
      a = add_pd(mul_pd(a, r), _mm256_set1_pd(kQuantileCentralNumerator[i]));
      b = add_pd(mul_pd(b, r), _mm256_set1_pd(kQuantileCentralDenominator[i]));
    }
    _mm256_storeu_pd(z + k, _mm256_div_pd(mul_pd(q, a), b));
  }
  _mm256_zeroupper();
  return k;
}

}  // namespace

void normal_quantiles(const double* u, int n, double* z) {
  const SimdLevel level = simd_level();
  const int vector_done =
      level == SimdLevel::avx2 || level == SimdLevel::avx512 ? central_quads(u, n, z) : 0;
  // The tails, and what the quads did not cover, one at a time: a tail value
  // from the quads is the central formula's, not the quantile.
  for (int k = 0; k < n; ++k) {
    if (k >= vector_done || !(std::fabs(u[k] - 0.5) <= 0.425)) z[k] = normal_quantile(u[k]);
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
