// The exponential on x86-64: one at a time with the processor's multiply-add
// (or the C library's fma where it has none), four (AVX2 with multiply-add)
// and eight (AVX-512) at a time, the vector ones checked against the scalar
// one once before use.
#include <cmath>
#include <cstdint>
#include <immintrin.h>

#include "model/step/exp_table.h"
#include "model/step/exp_vector.h"
#include "model/step/exp_with.h"
#include "model/step/step_rows.h"
#include "model/step/x86/exp_lanes.h"
#include "model/step/x86/pinned_vector.h"
#include "model/step/x86/processor_x86.h"
#include "model/step/x86/upper_state.h"

namespace ombrisk::step_detail {

namespace {

// The lanes `live` of x, exponentiated into out; those the octet way does
// not cover through the library.
__attribute__((target("avx512f"))) inline void store_exp(__m512d x, __mmask8 live, double* out) {
  __mmask8 ordinary;
  const __m512d e = exp_octet(x, ordinary);
  _mm512_mask_storeu_pd(out, live & ordinary, e);
  const unsigned rest = live & ~ordinary & 0xFFu;
  if (rest == 0) return;
  _mm512_mask_storeu_pd(out, static_cast<__mmask8>(rest), x);
  for (unsigned left = rest; left != 0; left &= left - 1) {
    double& v = out[__builtin_ctz(left)];
    v = exp_scalar(v);
  }
}

inline __mmask8 live_lanes(int left) {
  return left >= 8 ? 0xFF : static_cast<__mmask8>((1u << left) - 1);
}

__attribute__((target("avx512f"))) void exp_octets(double* v, int n) {
  for (int i = 0; i < n; i += 8) {
    const __mmask8 live = live_lanes(n - i);
    store_exp(_mm512_maskz_loadu_pd(live, v + i), live, v + i);
  }
  clean_upper_state();
}

__attribute__((target("avx512f"))) void stoma_exponential_octets(const double* row,
                                                                  const int* cols, int n,
                                                                  double pminj, double a,
                                                                  double* j) {
  const __m512d sign = _mm512_set1_pd(-0.0);
  for (int i = 0; i < n; i += 8) {
    const __mmask8 live = live_lanes(n - i);
    // The eight cells by plain loads, a gather being slower here. Lanes past
    // n read the first lane's cell again: a cell the caller has asked for,
    // where other cells may be another thread's to write meanwhile.
    const int here = n - i < 8 ? n - i : 8;
    const auto two = [&](int lane) {
      return _mm_loadh_pd(_mm_load_sd(&row[cols[i + (lane < here ? lane : 0)]]),
                          &row[cols[i + (lane + 1 < here ? lane + 1 : 0)]]);
    };
    const __m256d low = _mm256_insertf128_pd(_mm256_castpd128_pd256(two(0)), two(2), 1);
    const __m256d high = _mm256_insertf128_pd(_mm256_castpd128_pd256(two(4)), two(6), 1);
    const __m512d zero = _mm512_setzero_pd();
    const __m512d p = _mm512_mask_insertf64x4(
        zero, kAll, _mm512_mask_insertf64x4(zero, kAll, zero, low, 0), high, 1);
    // -((p - pminj) * a), the negation a flip of the sign bit as in the
    // one-at-a-time form.
    const __m512d x = _mm512_castsi512_pd(_mm512_xor_si512(
        _mm512_castpd_si512(mul_pd(_mm512_sub_pd(p, _mm512_set1_pd(pminj)), _mm512_set1_pd(a))),
        _mm512_castpd_si512(sign)));
    store_exp(x, live, j + i);
  }
  clean_upper_state();
}

// The first `live` lanes of x, exponentiated into out; those the quad way
// does not cover through the library.
__attribute__((target("avx2,fma"))) inline void store_exp_quad(__m256d x, int live,
                                                               double* out) {
  __m256i ordinary;
  const __m256d e = exp_quad(x, ordinary);
  const int ok = _mm256_movemask_pd(_mm256_castsi256_pd(ordinary));
  if (live == 4 && ok == 0xF) {
    _mm256_storeu_pd(out, e);
    return;
  }
  alignas(32) double ev[4], xv[4];
  _mm256_store_pd(ev, e);
  _mm256_store_pd(xv, x);
  for (int i = 0; i < live; ++i) out[i] = (ok >> i & 1) ? ev[i] : exp_scalar(xv[i]);
}

__attribute__((target("avx2,fma"))) void exp_quads(double* v, int n) {
  for (int i = 0; i < n; i += 4) {
    const int live = n - i < 4 ? n - i : 4;
    alignas(32) double x[4] = {0.0, 0.0, 0.0, 0.0};
    for (int l = 0; l < live; ++l) x[l] = v[i + l];
    store_exp_quad(_mm256_load_pd(x), live, v + i);
  }
  _mm256_zeroupper();
}

// The first `live` of the four stomata on cells at[0 .. 4) of row.
__attribute__((target("avx2,fma"))) inline void stoma_exponential_quad(const double* row,
                                                                       const int* at, int live,
                                                                       double pminj, double a,
                                                                       double* j) {
  const __m256d p = _mm256_insertf128_pd(
      _mm256_castpd128_pd256(_mm_loadh_pd(_mm_load_sd(&row[at[0]]), &row[at[1]])),
      _mm_loadh_pd(_mm_load_sd(&row[at[2]]), &row[at[3]]), 1);
  const __m256d x = _mm256_xor_pd(
      mul_pd(_mm256_sub_pd(p, _mm256_set1_pd(pminj)), _mm256_set1_pd(a)),
      _mm256_set1_pd(-0.0));
  store_exp_quad(x, live, j);
}

__attribute__((target("avx2,fma"))) void stoma_exponential_quads(const double* row,
                                                                 const int* cols, int n,
                                                                 double pminj, double a,
                                                                 double* j) {
  int i = 0;
  for (; i + 4 <= n; i += 4) stoma_exponential_quad(row, cols + i, 4, pminj, a, j + i);
  if (i < n) {
    // As in the octets: lanes past n read the first lane's cell again.
    int at[4];
    for (int lane = 0; lane < 4; ++lane) at[lane] = cols[i + (i + lane < n ? lane : 0)];
    stoma_exponential_quad(row, at, n - i, pminj, a, j + i);
  }
  _mm256_zeroupper();
}

// Values of every size and sign the step meets, each of the 128 table entries
// many times over: a vector way that is not the scalar one's twin (a
// compiler's doing) differs on a good share of them.
bool same_as_scalar(void (*exp_many)(double*, int)) {
  constexpr int kTrials = 4096;
  double trial[kTrials], expected[kTrials];
  std::uint64_t state = 0x9e3779b97f4a7c15ull;
  for (int i = 0; i < kTrials; ++i) {
    state = state * 6364136223846793005ull + 1442695040888963407ull;
    const double unit = static_cast<double>(state >> 11) * 0x1p-53;  // [0, 1)
    const double range = i % 4 == 0 ? 1.0 : i % 4 == 1 ? 20.0 : i % 4 == 2 ? 700.0 : 1e-6;
    trial[i] = (2 * unit - 1) * range;
    expected[i] = exp_scalar(trial[i]);
  }
  exp_many(trial, kTrials);
  for (int i = 0; i < kTrials; ++i) {
    std::uint64_t a, b;
    __builtin_memcpy(&a, &trial[i], sizeof a);
    __builtin_memcpy(&b, &expected[i], sizeof b);
    if (a != b) return false;
  }
  return true;
}

__attribute__((target("fma"))) double exp_scalar_fma(double x) {
  return exp_with(x, [](double a, double b, double c) __attribute__((target("fma"))) {
    return _mm_cvtsd_f64(_mm_fmadd_sd(_mm_set_sd(a), _mm_set_sd(b), _mm_set_sd(c)));
  });
}

// A processor without multiply-add (older than 2013) has the C library's fma,
// which the C standard has rounded once as the instruction is.
double exp_scalar_library_fma(double x) {
  return exp_with(x, [](double a, double b, double c) { return std::fma(a, b, c); });
}

}  // namespace

ExpPath exp_path() {
  static const bool octets = processor_has_avx512f() && same_as_scalar(exp_octets);
  static const bool quads =
      processor_has_avx2() && processor_has_fma() && same_as_scalar(exp_quads);
  const SimdLevel level = simd_level();
  if (octets && level == SimdLevel::avx512) return ExpPath::octets;
  if (quads && (level == SimdLevel::avx2 || level == SimdLevel::avx512)) return ExpPath::quads;
  return ExpPath::library;
}

double exp_scalar(double x) {
  static const bool fma = processor_has_fma();
  return fma ? exp_scalar_fma(x) : exp_scalar_library_fma(x);
}

bool exp_vector_in_use() { return exp_path() != ExpPath::library; }

void stoma_exponentials(const double* p, const int* at, int n, double pminj, double a,
                        double* j) {
  switch (exp_path()) {
    case ExpPath::octets: stoma_exponential_octets(p, at, n, pminj, a, j); return;
    case ExpPath::quads: stoma_exponential_quads(p, at, n, pminj, a, j); return;
    case ExpPath::library: break;
  }
  stoma_exponentials_scalar(p, at, n, pminj, a, j);
}

void exp_in_place(double* v, int n) {
  switch (exp_path()) {
    case ExpPath::octets: exp_octets(v, n); return;
    case ExpPath::quads: exp_quads(v, n); return;
    case ExpPath::library: break;
  }
  exp_in_place_scalar(v, n);
}

}  // namespace ombrisk::step_detail
