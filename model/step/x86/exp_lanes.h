// The step's exponential several lanes at a time on x86-64: the operations
// of exp_with (exp_with.h) for the lanes whose argument needs none of its
// special cases, and which of the widths the step takes. Internal to the
// step code.
#pragma once

#include <cstdint>
#include <immintrin.h>

#include "model/step/exp_table.h"

namespace ombrisk::step_detail {

// The full-mask forms below are the plain instructions; GCC 12 warns about
// the unmasked intrinsics' undefined source.
inline constexpr __mmask8 kAll = 0xFF;

// The lanes whose |x| lies in [2^-54, 512) are `ordinary`; only those are
// computed here (the others need the library's special cases).
__attribute__((target("avx512f"))) inline __m512d exp_octet(__m512d x, __mmask8& ordinary) {
  using namespace exp_constants;
  const __m512i top = _mm512_and_si512(_mm512_maskz_srli_epi64(kAll, _mm512_castpd_si512(x), 52),
                                       _mm512_set1_epi64(0x7ff));
  ordinary = _mm512_cmplt_epu64_mask(_mm512_sub_epi64(top, _mm512_set1_epi64(0x3c9)),
                                     _mm512_set1_epi64(0x3f));
  __m512d kd = _mm512_fmadd_pd(x, _mm512_set1_pd(kInvLn2N), _mm512_set1_pd(kShift));
  const __m512i ki = _mm512_castpd_si512(kd);
  kd = _mm512_sub_pd(kd, _mm512_set1_pd(kShift));
  __m512d r = _mm512_fmadd_pd(kd, _mm512_set1_pd(kNegLn2HiN), x);
  r = _mm512_fmadd_pd(kd, _mm512_set1_pd(kNegLn2LoN), r);
  const __m512i at = _mm512_maskz_slli_epi64(kAll, _mm512_and_si512(ki, _mm512_set1_epi64(127)), 1);
  // The entry pairs (T, H) of lanes 0..3 into `lo` and of 4..7 into `hi`, 128
  // bits each, by plain loads: a gather is several times slower here.
  alignas(64) std::uint64_t at_lane[8];
  _mm512_store_si512(at_lane, at);
  const auto pair = [&](int lane) {
    return _mm_load_si128(reinterpret_cast<const __m128i*>(kTable + at_lane[lane]));
  };
  __m512i lo = _mm512_castsi128_si512(pair(0));
  __m512i hi = _mm512_castsi128_si512(pair(4));
  lo = _mm512_inserti32x4(lo, pair(1), 1);
  hi = _mm512_inserti32x4(hi, pair(5), 1);
  lo = _mm512_inserti32x4(lo, pair(2), 2);
  hi = _mm512_inserti32x4(hi, pair(6), 2);
  lo = _mm512_inserti32x4(lo, pair(3), 3);
  hi = _mm512_inserti32x4(hi, pair(7), 3);
  const __m512i even = _mm512_set_epi64(14, 12, 10, 8, 6, 4, 2, 0);
  const __m512i odd = _mm512_set_epi64(15, 13, 11, 9, 7, 5, 3, 1);
  const __m512d tail = _mm512_castsi512_pd(_mm512_permutex2var_epi64(lo, even, hi));
  const __m512i scale_bits = _mm512_add_epi64(_mm512_permutex2var_epi64(lo, odd, hi),
                                              _mm512_maskz_slli_epi64(kAll, ki, 45));
  const __m512d r2 = _mm512_mul_pd(r, r);
  const __m512d low = _mm512_fmadd_pd(r, _mm512_set1_pd(kC3), _mm512_set1_pd(kC2));
  const __m512d high = _mm512_fmadd_pd(r, _mm512_set1_pd(kC5), _mm512_set1_pd(kC4));
  const __m512d sum = _mm512_fmadd_pd(low, r2, _mm512_add_pd(r, tail));
  const __m512d tmp = _mm512_fmadd_pd(_mm512_mul_pd(r2, r2), high, sum);
  const __m512d scale = _mm512_castsi512_pd(scale_bits);
  return _mm512_fmadd_pd(scale, tmp, scale);
}

// exp_octet four lanes at a time, for processors with AVX2 and multiply-add
// but not AVX-512: the same operations, so the same bits. The lanes whose
// |x| lies in [2^-54, 512) have all bits set in `ordinary`.
__attribute__((target("avx2,fma"))) inline __m256d exp_quad(__m256d x, __m256i& ordinary) {
  using namespace exp_constants;
  const __m256i top =
      _mm256_and_si256(_mm256_srli_epi64(_mm256_castpd_si256(x), 52), _mm256_set1_epi64x(0x7ff));
  // 0x3c9 <= top < 0x408, as signed compares (top is at most 0x7ff).
  ordinary = _mm256_and_si256(_mm256_cmpgt_epi64(top, _mm256_set1_epi64x(0x3c8)),
                              _mm256_cmpgt_epi64(_mm256_set1_epi64x(0x408), top));
  __m256d kd = _mm256_fmadd_pd(x, _mm256_set1_pd(kInvLn2N), _mm256_set1_pd(kShift));
  const __m256i ki = _mm256_castpd_si256(kd);
  kd = _mm256_sub_pd(kd, _mm256_set1_pd(kShift));
  __m256d r = _mm256_fmadd_pd(kd, _mm256_set1_pd(kNegLn2HiN), x);
  r = _mm256_fmadd_pd(kd, _mm256_set1_pd(kNegLn2LoN), r);
  alignas(32) std::uint64_t at_lane[4];
  _mm256_store_si256(reinterpret_cast<__m256i*>(at_lane),
                     _mm256_slli_epi64(_mm256_and_si256(ki, _mm256_set1_epi64x(127)), 1));
  const auto pair = [&](int lane) {
    return _mm_load_pd(reinterpret_cast<const double*>(kTable + at_lane[lane]));
  };
  // (T0, H0, T2, H2) and (T1, H1, T3, H3).
  const __m256d even = _mm256_insertf128_pd(_mm256_castpd128_pd256(pair(0)), pair(2), 1);
  const __m256d odd = _mm256_insertf128_pd(_mm256_castpd128_pd256(pair(1)), pair(3), 1);
  const __m256d tail = _mm256_unpacklo_pd(even, odd);
  const __m256i scale_bits = _mm256_add_epi64(_mm256_castpd_si256(_mm256_unpackhi_pd(even, odd)),
                                              _mm256_slli_epi64(ki, 45));
  const __m256d r2 = _mm256_mul_pd(r, r);
  const __m256d low = _mm256_fmadd_pd(r, _mm256_set1_pd(kC3), _mm256_set1_pd(kC2));
  const __m256d high = _mm256_fmadd_pd(r, _mm256_set1_pd(kC5), _mm256_set1_pd(kC4));
  const __m256d sum = _mm256_fmadd_pd(low, r2, _mm256_add_pd(r, tail));
  const __m256d tmp = _mm256_fmadd_pd(_mm256_mul_pd(r2, r2), high, sum);
  const __m256d scale = _mm256_castsi256_pd(scale_bits);
  return _mm256_fmadd_pd(scale, tmp, scale);
}

enum class ExpPath { library, quads, octets };

// The widest path the processor has, the row code's vector level allows (so
// that the tests can pin the narrower ones) and the start-up check passed.
ExpPath exp_path();

}  // namespace ombrisk::step_detail
