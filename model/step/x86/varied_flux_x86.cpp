// The flux of stomata with parameters of their own on x86-64, four (AVX2
// with multiply-add) or eight (AVX-512) at a time: each group's cells, its
// exponent, exponential and flux in registers, with no pass over the stomata
// in between. The exponential's lanes are exp_scalar's (exp_lanes.h), the
// other operations the scalar form's, one instruction each in the same
// order, so each J has the scalar form's bits.
#include <immintrin.h>

#include "model/step/exp_scalar.h"
#include "model/step/varied_flux.h"
#include "model/step/x86/exp_lanes.h"
#include "model/step/x86/pinned_vector.h"
#include "model/step/x86/upper_state.h"

namespace ombrisk::step_detail {

namespace {

// The cells at[0 .. 4) of p.
__attribute__((target("avx2"))) inline __m256d cells_quad(const double* p, const int* at) {
  return _mm256_insertf128_pd(
      _mm256_castpd128_pd256(_mm_loadh_pd(_mm_load_sd(&p[at[0]]), &p[at[1]])),
      _mm_loadh_pd(_mm_load_sd(&p[at[2]]), &p[at[3]]), 1);
}

// Four stomata's J from their cells and parameters.
__attribute__((target("avx2,fma"))) inline __m256d flux_quad(__m256d cell, __m256d pminj,
                                                             __m256d a, __m256d hi,
                                                             __m256d lo) {
  // -((p - pminj) * a), the negation a flip of the sign bit as in the scalar
  // form.
  const __m256d x =
      _mm256_xor_pd(mul_pd(_mm256_sub_pd(cell, pminj), a), _mm256_set1_pd(-0.0));
  __m256i ordinary;
  __m256d e = exp_quad(x, ordinary);
  const int ok = _mm256_movemask_pd(_mm256_castsi256_pd(ordinary));
  if (ok != 0xF) [[unlikely]] {
    alignas(32) double ev[4], xv[4];
    _mm256_store_pd(ev, e);
    _mm256_store_pd(xv, x);
    for (int l = 0; l < 4; ++l) {
      if (!(ok >> l & 1)) ev[l] = exp_scalar(xv[l]);
    }
    e = _mm256_load_pd(ev);
  }
  return _mm256_div_pd(mul_pd(hi, lo), add_pd(mul_pd(e, _mm256_sub_pd(hi, lo)), lo));
}

__attribute__((target("avx2,fma"))) void varied_flux_quads(const double* p, const int* at,
                                                           int n, const StomaFluxArrays& s,
                                                           double* j) {
  int i = 0;
  for (; i + 4 <= n; i += 4) {
    _mm256_storeu_pd(j + i, flux_quad(cells_quad(p, at + i), _mm256_loadu_pd(s.pminj + i),
                                      _mm256_loadu_pd(s.a + i), _mm256_loadu_pd(s.Jmax + i),
                                      _mm256_loadu_pd(s.Jo + i)));
  }
  if (i < n) {
    // The last one to three: lanes past n take the first lane's stoma again
    // (its cell is one the caller has asked for; other cells may be another
    // thread's to write meanwhile) and are not stored.
    int cell_at[4];
    alignas(32) double pminj[4], a[4], hi[4], lo[4], out[4];
    for (int l = 0; l < 4; ++l) {
      const int k = i + (i + l < n ? l : 0);
      cell_at[l] = at[k];
      pminj[l] = s.pminj[k];
      a[l] = s.a[k];
      hi[l] = s.Jmax[k];
      lo[l] = s.Jo[k];
    }
    _mm256_store_pd(out, flux_quad(cells_quad(p, cell_at), _mm256_load_pd(pminj),
                                   _mm256_load_pd(a), _mm256_load_pd(hi), _mm256_load_pd(lo)));
    for (int l = 0; i + l < n; ++l) j[i + l] = out[l];
  }
  _mm256_zeroupper();
}

// The cells at[0 .. 8) of p, by plain loads (a gather is slower here).
__attribute__((target("avx512f"))) inline __m512d cells_octet(const double* p, const int* at) {
  const auto two = [&](int l) {
    return _mm_loadh_pd(_mm_load_sd(&p[at[l]]), &p[at[l + 1]]);
  };
  const __m256d low = _mm256_insertf128_pd(_mm256_castpd128_pd256(two(0)), two(2), 1);
  const __m256d high = _mm256_insertf128_pd(_mm256_castpd128_pd256(two(4)), two(6), 1);
  const __m512d zero = _mm512_setzero_pd();
  return _mm512_mask_insertf64x4(zero, kAll, _mm512_mask_insertf64x4(zero, kAll, zero, low, 0),
                                 high, 1);
}

__attribute__((target("avx512f"))) void varied_flux_octets(const double* p, const int* at,
                                                          int n, const StomaFluxArrays& s,
                                                          double* j) {
  const __m512d sign = _mm512_set1_pd(-0.0);
  for (int i = 0; i < n; i += 8) {
    const int here = n - i < 8 ? n - i : 8;
    const __mmask8 live = static_cast<__mmask8>(here == 8 ? 0xFF : (1u << here) - 1);
    __m512d cell;
    if (here == 8) {
      cell = cells_octet(p, at + i);
    } else {
      // Lanes past n read the first lane's cell again (see the quads) and
      // are not stored.
      int cell_at[8];
      for (int l = 0; l < 8; ++l) cell_at[l] = at[i + (l < here ? l : 0)];
      cell = cells_octet(p, cell_at);
    }
    const __m512d x = _mm512_castsi512_pd(_mm512_xor_si512(
        _mm512_castpd_si512(mul_pd(_mm512_sub_pd(cell, _mm512_maskz_loadu_pd(live, s.pminj + i)),
                                   _mm512_maskz_loadu_pd(live, s.a + i))),
        _mm512_castpd_si512(sign)));
    __mmask8 ordinary;
    __m512d e = exp_octet(x, ordinary);
    const unsigned rest = live & ~ordinary & 0xFFu;
    if (rest != 0) [[unlikely]] {
      alignas(64) double ev[8], xv[8];
      _mm512_store_pd(ev, e);
      _mm512_store_pd(xv, x);
      for (unsigned left = rest; left != 0; left &= left - 1) {
        const int l = __builtin_ctz(left);
        ev[l] = exp_scalar(xv[l]);
      }
      e = _mm512_load_pd(ev);
    }
    const __m512d hi = _mm512_maskz_loadu_pd(live, s.Jmax + i);
    const __m512d lo = _mm512_maskz_loadu_pd(live, s.Jo + i);
    _mm512_mask_storeu_pd(
        j + i, live,
        _mm512_div_pd(mul_pd(hi, lo), add_pd(mul_pd(e, _mm512_sub_pd(hi, lo)), lo)));
  }
  clean_upper_state();
}

}  // namespace

void varied_stoma_fluxes(const double* p, const int* at, int n, const StomaFluxArrays& s,
                         double* j) {
  switch (exp_path()) {
    case ExpPath::octets: varied_flux_octets(p, at, n, s, j); return;
    case ExpPath::quads: varied_flux_quads(p, at, n, s, j); return;
    case ExpPath::library: break;
  }
  varied_stoma_fluxes_scalar(p, at, n, s, j);
}

}  // namespace ombrisk::step_detail
