// The noise four stomata at a time with AVX2 (on the AVX2 and AVX-512
// levels): Philox's rounds are integer multiplies, exclusive ors and
// additions, and the quantile's central part IEEE operations in the scalar
// order, so each lane gives the scalar code's bits exactly.
#include <immintrin.h>

#include <array>
#include <cmath>

#include "model/pinned_ops.h"
#include "model/step/noise_bits.h"
#include "model/step/x86/pinned_vector.h"
#include "model/step/x86/upper_state.h"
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

// The tail of normal_quantile up to r = 5 for four u, each lane as the
// scalar code does it; `near` gets the lanes with r <= 5 (the others, u
// within about 1e-11 of 0 or 1, are for the scalar code).
__attribute__((target("avx2"), always_inline)) inline __m256d tail_quad(__m256d u,
                                                                        unsigned& near) {
  const __m256d sign = c(-0.0);
  const __m256d low = _mm256_cmp_pd(_mm256_sub_pd(u, c(0.5)), _mm256_setzero_pd(), _CMP_LT_OQ);
  const __m256d side = _mm256_blendv_pd(_mm256_sub_pd(c(1.0), u), u, low);
  const __m256d rt = _mm256_sqrt_pd(_mm256_xor_pd(log_quad(side), sign));
  const __m256d x = _mm256_sub_pd(rt, c(1.6));
  const __m256d v = _mm256_div_pd(poly_quad(kQuantileTailNumerator, x),
                                  poly_quad(kQuantileTailDenominator, x));
  near = static_cast<unsigned>(_mm256_movemask_pd(_mm256_cmp_pd(rt, c(5.0), _CMP_LE_OQ)));
  return _mm256_blendv_pd(v, _mm256_xor_pd(v, sign), low);
}

// tail_quad for u[k .. k + 4), every whole quad; a lane further out is
// marked in `redo`. Returns how many were done.
__attribute__((target("avx2"))) int tail_quads(const double* u, int n, double* z,
                                               unsigned char* redo) {
  int k = 0;
  for (; k + 4 <= n; k += 4) {
    unsigned near;
    _mm256_storeu_pd(z + k, tail_quad(_mm256_loadu_pd(u + k), near));
    for (int i = 0; i < 4; ++i) redo[k + i] = static_cast<unsigned char>(~near >> i & 1);
  }
  _mm256_zeroupper();
  return k;
}

// The key of each round, as philox4x32_10 bumps it.
std::array<std::uint32_t, 20> round_keys(std::uint64_t seed) {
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
  return keys;
}

// Philox's first two rounds for one (seed, step) and any stoma, with what
// does not depend on the stoma worked out once: the counter's words 0, 1
// and 3 are the same for every stoma, so round 0's first product and round
// 1's second are too. The vector code starts from these.
struct PhiloxStart {
  std::array<std::uint32_t, 20> keys;
  std::uint32_t c0_xor;  // round 0: word 0 = hi(M1 stoma) ^ c0_xor
  std::uint32_t r1_c0_xor, r1_c1, r1_c2_xor;  // round 1's words 0, 1, 2
};

PhiloxStart philox_start(std::uint64_t seed, std::uint64_t step) {
  constexpr std::uint64_t kM0 = 0xD2511F53u, kM1 = 0xCD9E8D57u;
  PhiloxStart ps;
  ps.keys = round_keys(seed);
  const std::uint64_t p0 = kM0 * static_cast<std::uint32_t>(step);
  ps.c0_xor = static_cast<std::uint32_t>(step >> 32) ^ ps.keys[0];
  const std::uint32_t c2 = static_cast<std::uint32_t>(p0 >> 32) ^ ps.keys[1];  // after round 0
  const std::uint32_t c3 = static_cast<std::uint32_t>(p0);
  const std::uint64_t p1 = kM1 * c2;
  ps.r1_c0_xor = static_cast<std::uint32_t>(p1 >> 32) ^ ps.keys[2];
  ps.r1_c1 = static_cast<std::uint32_t>(p1);
  ps.r1_c2_xor = c3 ^ ps.keys[3];
  return ps;
}

// Stomata are taken in blocks: the generator and the quantile's central part
// a vector at a time, adding into J straight away; the tails (about 15 in a
// hundred) noted and then done a vector at a time among themselves, since
// computing the tail of a whole vector for one lane would double the work.
constexpr int kNoiseBlock = 64;

// The tails of a block: their uniform numbers and their places in J.
struct NoiseTails {
  double u[kNoiseBlock + 8];
  int at[kNoiseBlock];
  int count = 0;
};

// Lanes `far` of v (beyond sqrt(-log) = 5, u within about 1e-11 of 0 or 1)
// from the scalar quantile instead.
inline void redo_far_lanes(const double* u, unsigned far, double* v) {
  for (int i = 0; far != 0; ++i, far >>= 1) {
    if (far & 1) v[i] = normal_quantile(u[i]);
  }
}

// The J of tails [t, t + Width) (those that exist) into `to`, and back.
// (In these functions plain C++ loads and stores only: the pinned scalar
// adds are SSE instructions, slow beside dirty upper halves of vector
// registers, so every add here is a vector one.)
template <int Width>
inline void tail_j(const NoiseTails& tails, int t, const double* j, double* to) {
  for (int i = 0; i < Width; ++i) to[i] = t + i < tails.count ? j[tails.at[t + i]] : 0.0;
}
template <int Width>
inline void put_tail_j(const NoiseTails& tails, int t, const double* from, double* j) {
  for (int i = 0; i < Width && t + i < tails.count; ++i) j[tails.at[t + i]] = from[i];
}

// The generator's uniform numbers of N quads of stomata: Philox with each
// 32-bit word in a 64-bit lane (only a lane's low 32 bits enter a multiply,
// so the words are cut to 32 bits once at the end, not every round), then
// noise_uniform's (x + 1/2) 2^-53, x's two halves made doubles exactly
// through 2^52's bits. The N quads' rounds interleaved: each is a chain of
// dependent multiplies, so one alone would leave the processor waiting.
template <int N>
__attribute__((target("avx2"), always_inline)) inline void uniform_quads(
    const PhiloxStart& ps, const int* stomata, __m256d* u) {
  const __m256i m0 = _mm256_set1_epi64x(0xD2511F53), m1 = _mm256_set1_epi64x(0xCD9E8D57);
  const __m256i low = _mm256_set1_epi64x(0xffffffff);
  const __m256i exponent = _mm256_set1_epi64x(0x4330000000000000LL);  // 2^52's bits
  // Rounds 0 and 1 from PhiloxStart.
  __m256i c0[N], c1[N], c2[N], c3[N];
  for (int v = 0; v < N; ++v) {
    const __m256i p1 = _mm256_mul_epu32(
        m1, _mm256_cvtepu32_epi64(_mm_loadu_si128(reinterpret_cast<const __m128i*>(stomata + 4 * v))));
    const __m256i p0 = _mm256_mul_epu32(
        m0, _mm256_xor_si256(_mm256_srli_epi64(p1, 32), _mm256_set1_epi64x(ps.c0_xor)));
    c0[v] = _mm256_xor_si256(p1, _mm256_set1_epi64x(ps.r1_c0_xor));
    c1[v] = _mm256_set1_epi64x(ps.r1_c1);
    c2[v] = _mm256_xor_si256(_mm256_srli_epi64(p0, 32), _mm256_set1_epi64x(ps.r1_c2_xor));
    c3[v] = p0;
  }
  const std::array<std::uint32_t, 20>& keys = ps.keys;
  for (int round = 2; round < 10; ++round) {
    const __m256i k0 = _mm256_set1_epi64x(keys[2 * round]), k1 = _mm256_set1_epi64x(keys[2 * round + 1]);
    for (int v = 0; v < N; ++v) {
      const __m256i p0 = _mm256_mul_epu32(m0, c0[v]), p1 = _mm256_mul_epu32(m1, c2[v]);
      c0[v] = _mm256_xor_si256(_mm256_xor_si256(_mm256_srli_epi64(p1, 32), c1[v]), k0);
      c1[v] = p1;
      c2[v] = _mm256_xor_si256(_mm256_xor_si256(_mm256_srli_epi64(p0, 32), c3[v]), k1);
      c3[v] = p0;
    }
  }
  const __m256d two52 = c(0x1p52);
  for (int v = 0; v < N; ++v) {
    const __m256i b = _mm256_xor_si256(_mm256_slli_epi64(_mm256_and_si256(c0[v], low), 21),
                                       _mm256_srli_epi64(_mm256_and_si256(c1[v], low), 11));
    const __m256d lo = _mm256_sub_pd(
        _mm256_castsi256_pd(_mm256_or_si256(_mm256_and_si256(b, low), exponent)), two52);
    const __m256d hi = _mm256_sub_pd(
        _mm256_castsi256_pd(_mm256_or_si256(_mm256_srli_epi64(b, 32), exponent)), two52);
    const __m256d x = _mm256_add_pd(_mm256_mul_pd(hi, c(0x1p32)), lo);
    u[v] = _mm256_mul_pd(_mm256_add_pd(x, c(0.5)), c(0x1p-53));
  }
}

// normal_quantile's central part of N quads, interleaved likewise:
// q A(r) / B(r), q = u - 1/2, r = 0.180625 - q^2.
template <int N>
__attribute__((target("avx2"), always_inline)) inline void central_quads_n(const __m256d* u,
                                                                           __m256d* q,
                                                                           __m256d* z) {
  const double* a = kQuantileCentralNumerator;
  const double* b = kQuantileCentralDenominator;
  __m256d r[N], num[N], den[N];
  for (int v = 0; v < N; ++v) {
    q[v] = _mm256_sub_pd(u[v], c(0.5));
    r[v] = _mm256_sub_pd(c(0.180625), mul_pd(q[v], q[v]));
    num[v] = c(a[7]);
    den[v] = c(b[7]);
  }
  for (int i = 6; i >= 0; --i) {
    for (int v = 0; v < N; ++v) {
      num[v] = add_pd(mul_pd(num[v], r[v]), c(a[i]));
      den[v] = add_pd(mul_pd(den[v], r[v]), c(b[i]));
    }
  }
  for (int v = 0; v < N; ++v) z[v] = _mm256_div_pd(mul_pd(q[v], num[v]), den[v]);
}

// The central part of normal_quantile for u[k .. k + 4), every whole quad.
// Returns how many were done.
__attribute__((target("avx2"))) int central_quads(const double* u, int n, double* z) {
  int k = 0;
  for (; k + 4 <= n; k += 4) {
    const __m256d uk = _mm256_loadu_pd(u + k);
    __m256d q, zk;
    central_quads_n<1>(&uk, &q, &zk);
    _mm256_storeu_pd(z + k, zk);
  }
  _mm256_zeroupper();
  return k;
}

// add_noise_terms for one block of n <= kNoiseBlock stomata with AVX2.
__attribute__((target("avx2"))) void add_noise_block_quads(
    const PhiloxStart& ps, const int* stomata, int n, double sd, double* j) {
  const __m256d sign = c(-0.0), sdv = c(sd);
  NoiseTails tails;
  constexpr int kQuads = 4;  // interleaved
  for (int k = 0; k < n; k += 4 * kQuads) {
    // The last group's missing stomata are stoma 0's numbers, not used.
    alignas(32) int last[4 * kQuads] = {};
    const int* from = stomata + k;
    if (n - k < 4 * kQuads) {
      for (int i = 0; i < n - k; ++i) last[i] = stomata[k + i];
      from = last;
    }
    __m256d u[kQuads], q[kQuads], z[kQuads];
    uniform_quads<kQuads>(ps, from, u);
    central_quads_n<kQuads>(u, q, z);
    for (int v = 0; v < kQuads; ++v) {
      const int at = k + 4 * v;
      const int lanes = n - at < 4 ? n - at : 4;
      if (lanes <= 0) break;
      const __m256d central = _mm256_cmp_pd(_mm256_andnot_pd(sign, q[v]), c(0.425), _CMP_LE_OQ);
      const __m256d term = mul_pd(sdv, z[v]);
      const unsigned centrals = static_cast<unsigned>(_mm256_movemask_pd(central));
      if (lanes == 4) {
        const __m256d jk = _mm256_loadu_pd(j + at);
        _mm256_storeu_pd(j + at, _mm256_blendv_pd(jk, add_pd(jk, term), central));
      } else {
        alignas(32) double js[4] = {};
        for (int i = 0; i < lanes; ++i) js[i] = j[at + i];
        const __m256d jk = _mm256_load_pd(js);
        _mm256_store_pd(js, _mm256_blendv_pd(jk, add_pd(jk, term), central));
        for (int i = 0; i < lanes; ++i) j[at + i] = js[i];
      }
      if (centrals != 0xF) {
        alignas(32) double us[4];
        _mm256_store_pd(us, u[v]);
        for (int i = 0; i < lanes; ++i) {
          if (!(centrals >> i & 1)) {
            tails.u[tails.count] = us[i];
            tails.at[tails.count++] = at + i;
          }
        }
      }
    }
  }
  for (int t = tails.count; t < tails.count + 4; ++t) tails.u[t] = 0.01;  // unused lanes
  for (int t = 0; t < tails.count; t += 4) {
    unsigned near;
    __m256d z = tail_quad(_mm256_loadu_pd(tails.u + t), near);
    if (near != 0xF) {
      alignas(32) double zs[4];
      _mm256_store_pd(zs, z);
      redo_far_lanes(tails.u + t, ~near & 0xFu, zs);
      z = _mm256_load_pd(zs);
    }
    alignas(32) double js[4];
    tail_j<4>(tails, t, j, js);
    _mm256_store_pd(js, add_pd(_mm256_load_pd(js), mul_pd(sdv, z)));
    put_tail_j<4>(tails, t, js, j);
  }
  _mm256_zeroupper();
}

// One value in every lane of eight.
__attribute__((target("avx512f"))) inline __m512d c8(double v) { return _mm512_set1_pd(v); }

// Full-mask forms of the unmasked intrinsics, the same instructions (GCC 12
// warns about the unmasked ones' undefined source).
__attribute__((target("avx512f"))) inline __m512i mul_epu32_8(__m512i a, __m512i b) {
  return _mm512_mask_mul_epu32(a, 0xFF, a, b);
}
template <unsigned Bits>
__attribute__((target("avx512f"))) inline __m512i srli_8(__m512i a) {
  return _mm512_mask_srli_epi64(a, 0xFF, a, Bits);
}
template <unsigned Bits>
__attribute__((target("avx512f"))) inline __m512i slli_8(__m512i a) {
  return _mm512_mask_slli_epi64(a, 0xFF, a, Bits);
}

// -x, by its sign bit (AVX-512F has no floating-point exclusive or).
__attribute__((target("avx512f"))) inline __m512d negate(__m512d x) {
  return _mm512_castsi512_pd(
      _mm512_xor_si512(_mm512_castpd_si512(x), _mm512_set1_epi64(static_cast<long long>(1ull << 63))));
}

// log_quad with eight lanes.
__attribute__((target("avx512f"))) inline __m512d log_octet(__m512d x) {
  const __m512i bits = _mm512_castpd_si512(x);
  __m512d m = _mm512_castsi512_pd(
      _mm512_or_si512(_mm512_and_si512(bits, _mm512_set1_epi64(0x000fffffffffffffLL)),
                      _mm512_set1_epi64(0x3fe0000000000000LL)));
  const __m512d two52 = c8(0x1p52);
  __m512d k = _mm512_sub_pd(
      _mm512_castsi512_pd(_mm512_or_si512(srli_8<52>(bits), _mm512_castpd_si512(two52))), two52);
  k = _mm512_sub_pd(k, c8(1022.0));
  const __mmask8 small = _mm512_cmp_pd_mask(m, c8(0.70710678118654752440), _CMP_LT_OQ);
  m = _mm512_mask_mul_pd(m, small, m, c8(2.0));
  k = _mm512_mask_sub_pd(k, small, k, c8(1.0));
  const double* lg = kLogPolynomial;
  const __m512d f = _mm512_sub_pd(m, c8(1.0));
  const __m512d s = _mm512_div_pd(f, add_pd(c8(2.0), f));
  const __m512d z = mul_pd(s, s), w = mul_pd(z, z);
  const __m512d t1 = mul_pd(w, add_pd(c8(lg[1]), mul_pd(w, add_pd(c8(lg[3]), mul_pd(w, c8(lg[5]))))));
  const __m512d t2 = mul_pd(
      z, add_pd(c8(lg[0]), mul_pd(w, add_pd(c8(lg[2]), mul_pd(w, add_pd(c8(lg[4]), mul_pd(w, c8(lg[6]))))))));
  const __m512d r = add_pd(t2, t1);
  const __m512d half_f2 = mul_pd(mul_pd(c8(0.5), f), f);
  const __m512d tail = add_pd(mul_pd(s, add_pd(half_f2, r)), mul_pd(k, c8(kLn2Lo)));
  return _mm512_sub_pd(mul_pd(k, c8(kLn2Hi)), _mm512_sub_pd(_mm512_sub_pd(half_f2, tail), f));
}

__attribute__((target("avx512f"))) inline __m512d poly_octet(const double* c, __m512d x) {
  __m512d v = _mm512_set1_pd(c[7]);
  for (int i = 6; i >= 0; --i) v = add_pd(mul_pd(v, x), _mm512_set1_pd(c[i]));
  return v;
}

// uniform_quads with eight lanes.
template <int N>
__attribute__((target("avx512f"), always_inline)) inline void uniform_octets(
    const PhiloxStart& ps, const int* stomata, __m512d* u) {
  const __m512i m0 = _mm512_set1_epi64(0xD2511F53), m1 = _mm512_set1_epi64(0xCD9E8D57);
  const __m512i low = _mm512_set1_epi64(0xffffffff);
  const __m512i exponent = _mm512_set1_epi64(0x4330000000000000LL);
  // Rounds 0 and 1 from PhiloxStart.
  __m512i c0[N], c1[N], c2[N], c3[N];
  for (int v = 0; v < N; ++v) {
    const __m256i at = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(stomata + 8 * v));
    const __m512i p1 = mul_epu32_8(m1, _mm512_mask_cvtepu32_epi64(m0, 0xFF, at));
    const __m512i p0 =
        mul_epu32_8(m0, _mm512_xor_si512(srli_8<32>(p1), _mm512_set1_epi64(ps.c0_xor)));
    c0[v] = _mm512_xor_si512(p1, _mm512_set1_epi64(ps.r1_c0_xor));
    c1[v] = _mm512_set1_epi64(ps.r1_c1);
    c2[v] = _mm512_xor_si512(srli_8<32>(p0), _mm512_set1_epi64(ps.r1_c2_xor));
    c3[v] = p0;
  }
  const std::array<std::uint32_t, 20>& keys = ps.keys;
  for (int round = 2; round < 10; ++round) {
    const __m512i k0 = _mm512_set1_epi64(keys[2 * round]), k1 = _mm512_set1_epi64(keys[2 * round + 1]);
    for (int v = 0; v < N; ++v) {
      const __m512i p0 = mul_epu32_8(m0, c0[v]), p1 = mul_epu32_8(m1, c2[v]);
      c0[v] = _mm512_xor_si512(_mm512_xor_si512(srli_8<32>(p1), c1[v]), k0);
      c1[v] = p1;
      c2[v] = _mm512_xor_si512(_mm512_xor_si512(srli_8<32>(p0), c3[v]), k1);
      c3[v] = p0;
    }
  }
  const __m512d two52 = c8(0x1p52);
  for (int v = 0; v < N; ++v) {
    const __m512i b = _mm512_xor_si512(slli_8<21>(_mm512_and_si512(c0[v], low)),
                                       srli_8<11>(_mm512_and_si512(c1[v], low)));
    const __m512d lo = _mm512_sub_pd(
        _mm512_castsi512_pd(_mm512_or_si512(_mm512_and_si512(b, low), exponent)), two52);
    const __m512d hi = _mm512_sub_pd(
        _mm512_castsi512_pd(_mm512_or_si512(srli_8<32>(b), exponent)), two52);
    const __m512d x = _mm512_add_pd(_mm512_mul_pd(hi, c8(0x1p32)), lo);
    u[v] = _mm512_mul_pd(_mm512_add_pd(x, c8(0.5)), c8(0x1p-53));
  }
}

// central_quads_n with eight lanes.
template <int N>
__attribute__((target("avx512f"), always_inline)) inline void central_octets(const __m512d* u,
                                                                             __m512d* q,
                                                                             __m512d* z) {
  const double* a = kQuantileCentralNumerator;
  const double* b = kQuantileCentralDenominator;
  __m512d r[N], num[N], den[N];
  for (int v = 0; v < N; ++v) {
    q[v] = _mm512_sub_pd(u[v], c8(0.5));
    r[v] = _mm512_sub_pd(c8(0.180625), mul_pd(q[v], q[v]));
    num[v] = c8(a[7]);
    den[v] = c8(b[7]);
  }
  for (int i = 6; i >= 0; --i) {
    for (int v = 0; v < N; ++v) {
      num[v] = add_pd(mul_pd(num[v], r[v]), c8(a[i]));
      den[v] = add_pd(mul_pd(den[v], r[v]), c8(b[i]));
    }
  }
  for (int v = 0; v < N; ++v) z[v] = _mm512_div_pd(mul_pd(q[v], num[v]), den[v]);
}

// add_noise_block_quads with eight lanes, the tails gathered by compressing
// stores.
__attribute__((target("avx512f"))) void add_noise_block_octets(
    const PhiloxStart& ps, const int* stomata, int n, double sd, double* j) {
  const __m512d sdv = c8(sd);
  const __m512i magnitude = _mm512_set1_epi64(0x7fffffffffffffffLL);
  const __m512i lane = _mm512_set_epi64(7, 6, 5, 4, 3, 2, 1, 0);
  NoiseTails tails;
  alignas(64) long long tail_at[kNoiseBlock];
  constexpr int kOctets = 4;  // interleaved
  for (int k = 0; k < n; k += 8 * kOctets) {
    // The last group's missing stomata are stoma 0's numbers, not used.
    alignas(32) int last[8 * kOctets] = {};
    const int* from = stomata + k;
    if (n - k < 8 * kOctets) {
      for (int i = 0; i < n - k; ++i) last[i] = stomata[k + i];
      from = last;
    }
    __m512d u[kOctets], q[kOctets], z[kOctets];
    uniform_octets<kOctets>(ps, from, u);
    central_octets<kOctets>(u, q, z);
    for (int v = 0; v < kOctets; ++v) {
      const int at = k + 8 * v;
      const int left = n - at;
      if (left <= 0) break;
      const __mmask8 lanes = left >= 8 ? 0xFF : static_cast<__mmask8>((1u << left) - 1);
      const __m512d size =
          _mm512_castsi512_pd(_mm512_and_si512(_mm512_castpd_si512(q[v]), magnitude));
      const __mmask8 central = _mm512_cmp_pd_mask(size, c8(0.425), _CMP_LE_OQ) & lanes;
      const __m512d jk = _mm512_maskz_loadu_pd(central, j + at);
      _mm512_mask_storeu_pd(j + at, central, add_pd(jk, mul_pd(sdv, z[v])));
      const __mmask8 tail = static_cast<__mmask8>(~central & lanes);
      if (tail != 0) {
        _mm512_mask_compressstoreu_pd(tails.u + tails.count, tail, u[v]);
        _mm512_mask_compressstoreu_epi64(tail_at + tails.count, tail,
                                         _mm512_add_epi64(lane, _mm512_set1_epi64(at)));
        tails.count += __builtin_popcount(tail);
      }
    }
  }
  for (int t = 0; t < tails.count; ++t) tails.at[t] = static_cast<int>(tail_at[t]);
  for (int t = tails.count; t < tails.count + 8; ++t) tails.u[t] = 0.01;  // unused lanes
  for (int t = 0; t < tails.count; t += 8) {
    const __m512d u = _mm512_loadu_pd(tails.u + t);
    const __mmask8 below = _mm512_cmp_pd_mask(_mm512_sub_pd(u, c8(0.5)), _mm512_setzero_pd(), _CMP_LT_OQ);
    const __m512d side = _mm512_mask_blend_pd(below, _mm512_sub_pd(c8(1.0), u), u);
    const __m512d minus_log = negate(log_octet(side));
    const __m512d rt = _mm512_mask_sqrt_pd(minus_log, 0xFF, minus_log);
    const __m512d x = _mm512_sub_pd(rt, c8(1.6));
    const __m512d v = _mm512_div_pd(poly_octet(kQuantileTailNumerator, x),
                                    poly_octet(kQuantileTailDenominator, x));
    __m512d z = _mm512_mask_blend_pd(below, v, negate(v));
    const unsigned near = _mm512_cmp_pd_mask(rt, c8(5.0), _CMP_LE_OQ);
    if (near != 0xFF) {
      alignas(64) double zs[8];
      _mm512_store_pd(zs, z);
      redo_far_lanes(tails.u + t, ~near & 0xFFu, zs);
      z = _mm512_load_pd(zs);
    }
    alignas(64) double js[8];
    tail_j<8>(tails, t, j, js);
    _mm512_store_pd(js, add_pd(_mm512_load_pd(js), mul_pd(sdv, z)));
    put_tail_j<8>(tails, t, js, j);
  }
  clean_upper_state();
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
  const std::array<std::uint32_t, 20> keys = round_keys(seed);
  philox_quads(static_cast<std::uint32_t>(step), static_cast<std::uint32_t>(step >> 32), keys,
               stomata, n, bits);
}

void add_noise_terms(std::uint64_t seed, std::uint64_t step, const int* stomata, int n,
                     double sd, double* j) {
  switch (simd_level()) {
    case SimdLevel::avx512:
    case SimdLevel::avx2: {
      const PhiloxStart ps = philox_start(seed, step);
      const auto block = simd_level() == SimdLevel::avx512 ? add_noise_block_octets
                                                           : add_noise_block_quads;
      for (int k = 0; k < n; k += kNoiseBlock) {
        block(ps, stomata + k, n - k < kNoiseBlock ? n - k : kNoiseBlock, sd, j + k);
      }
      break;
    }
    default:
      for (int k = 0; k < n; ++k) {
        j[k] = add_sd(j[k], mul_sd(sd, noise_normal(seed, step, static_cast<std::uint32_t>(stomata[k]))));
      }
  }
}

}  // namespace ombrisk::step_detail
