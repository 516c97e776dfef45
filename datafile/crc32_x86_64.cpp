// The zip checksum on x86-64 processors with 512-bit carry-less multiply
// (VPCLMULQDQ with AVX-512): four 512-bit accumulators fold 256 bytes a
// round, several times the speed of the 128-bit multiply libdeflate uses.
// Short pieces, processors without it, and the last bytes go to the
// portable path (crc32_bytes), which gives the same value.
#include <immintrin.h>


#include "datafile/crc32.h"

namespace ombrisk {

namespace {

// x^n mod P for the zip polynomial, bit-reflected and shifted left by one:
// the multiplier that moves a 64-bit half of a 128-bit lane forward by
// n - 32 (the low half) or n + 32 (the high half) bits.
constexpr std::uint64_t fold_constant(int n) {
  std::uint64_t r = 1;
  for (int i = 0; i < n; ++i) {
    r <<= 1;
    if (r & (std::uint64_t{1} << 32)) r ^= 0x104C11DB7u;
  }
  std::uint64_t reflected = 0;
  for (int b = 0; b < 32; ++b)
    if (r & (std::uint64_t{1} << b)) reflected |= std::uint64_t{1} << (31 - b);
  return reflected << 1;
}

// The two multipliers of a 128-bit lane that fold it `bits` forward.
struct Fold {
  std::uint64_t lo, hi;
};
constexpr Fold fold_by(int bits) { return {fold_constant(bits + 32), fold_constant(bits - 32)}; }

constexpr Fold kBy2048 = fold_by(2048), kBy512 = fold_by(512), kBy384 = fold_by(384),
               kBy256 = fold_by(256), kBy128 = fold_by(128);

constexpr std::size_t kRound = 256;

__attribute__((target("avx512f,vpclmulqdq"))) __m512i fold512(__m512i x, __m512i k) {
  return _mm512_xor_si512(_mm512_clmulepi64_epi128(x, k, 0x00), _mm512_clmulepi64_epi128(x, k, 0x11));
}

long long bits(std::uint64_t v) { return static_cast<long long>(v); }

// Lane 0 (the first bytes) folded by f0, lane 1 by f1, and so on.
__attribute__((target("avx512f"))) __m512i lanes(Fold f0, Fold f1, Fold f2, Fold f3) {
  return _mm512_set_epi64(bits(f3.hi), bits(f3.lo), bits(f2.hi), bits(f2.lo), bits(f1.hi),
                          bits(f1.lo), bits(f0.hi), bits(f0.lo));
}

// One 128-bit lane (the masked form: GCC 12's plain one reads a variable it
// never set, and says so).
template <int i>
__attribute__((target("avx512f"))) __m128i lane(__m512i v) {
  return _mm512_maskz_extracti32x4_epi32(0xf, v, i);
}

// `size` at least kRound. Returns the checksum continued from `crc`.
__attribute__((target("avx512f,vpclmulqdq,pclmul"))) std::uint32_t crc32_folded(
    std::uint32_t crc, const unsigned char* p, std::size_t size) {
  __m512i a0 = _mm512_loadu_si512(p), a1 = _mm512_loadu_si512(p + 64);
  __m512i a2 = _mm512_loadu_si512(p + 128), a3 = _mm512_loadu_si512(p + 192);
  // The state so far goes into the first four bytes, as the byte loop would put it.
  a0 = _mm512_xor_si512(a0, _mm512_zextsi128_si512(_mm_cvtsi32_si128(static_cast<int>(~crc))));
  p += kRound;
  size -= kRound;
  const __m512i by2048 = lanes(kBy2048, kBy2048, kBy2048, kBy2048);
  for (; size >= kRound; size -= kRound, p += kRound) {
    a0 = _mm512_xor_si512(fold512(a0, by2048), _mm512_loadu_si512(p));
    a1 = _mm512_xor_si512(fold512(a1, by2048), _mm512_loadu_si512(p + 64));
    a2 = _mm512_xor_si512(fold512(a2, by2048), _mm512_loadu_si512(p + 128));
    a3 = _mm512_xor_si512(fold512(a3, by2048), _mm512_loadu_si512(p + 192));
  }
  const __m512i by512 = lanes(kBy512, kBy512, kBy512, kBy512);
  __m512i a = _mm512_xor_si512(fold512(a0, by512), a1);
  a = _mm512_xor_si512(fold512(a, by512), a2);
  a = _mm512_xor_si512(fold512(a, by512), a3);
  for (; size >= 64; size -= 64, p += 64) a = _mm512_xor_si512(fold512(a, by512), _mm512_loadu_si512(p));
  // The four lanes into one: each moved forward to the last.
  // Lane 3 is kept as it is (its multipliers, nothing, are not used).
  const __m512i to_last = lanes(kBy384, kBy256, kBy128, Fold{0, 0});
  const __m512i moved = fold512(a, to_last);
  __m128i x = _mm_xor_si128(_mm_xor_si128(lane<0>(moved), lane<1>(moved)),
                            _mm_xor_si128(lane<2>(moved), lane<3>(a)));
  const __m128i by128 = _mm_set_epi64x(bits(kBy128.hi), bits(kBy128.lo));
  for (; size >= 16; size -= 16, p += 16) {
    x = _mm_xor_si128(_mm_xor_si128(_mm_clmulepi64_si128(x, by128, 0x00), _mm_clmulepi64_si128(x, by128, 0x11)),
                      _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)));
  }
  // What is left is 16 bytes whose checksum from nothing is that of all
  // the bytes folded (0xffffffff: begun from nothing), then the last few.
  unsigned char rest[16];
  _mm_storeu_si128(reinterpret_cast<__m128i*>(rest), x);
  return crc32_bytes(crc32_bytes(0xffffffffu, rest, 16), p, size);
}

bool has_wide_multiply() {
  __builtin_cpu_init();
  return __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("vpclmulqdq");
}

}  // namespace

std::uint32_t crc32_update(std::uint32_t crc, const void* data, std::size_t size) {
  static const bool wide = has_wide_multiply();
  if (!wide || size < kRound) return crc32_bytes(crc, data, size);
  return crc32_folded(crc, static_cast<const unsigned char*>(data), size);
}

}  // namespace ombrisk
