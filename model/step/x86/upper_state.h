// Leaving AVX-512 code with the vector registers' upper parts clean.
// Internal to the step code.
#pragma once

#include <immintrin.h>

namespace ombrisk::step_detail {

// Zeroes zmm16 .. zmm31 and the upper parts of the rest. VZEROUPPER alone
// (which GCC adds on leaving a function) does not reach zmm16 .. zmm31, which
// GCC uses freely in AVX-512 code; with 512-bit values left there, an Intel
// processor keeps its 512-bit mode, and every SSE instruction after it (the
// pinned scalar operations, the pairs, the C library) runs several times
// slower. Call where no vector value is live.
__attribute__((target("avx512f"), always_inline)) inline void clean_upper_state() {
  asm volatile(
      "vpxord %%xmm16, %%xmm16, %%xmm16\n\tvpxord %%xmm17, %%xmm17, %%xmm17\n\t"
      "vpxord %%xmm18, %%xmm18, %%xmm18\n\tvpxord %%xmm19, %%xmm19, %%xmm19\n\t"
      "vpxord %%xmm20, %%xmm20, %%xmm20\n\tvpxord %%xmm21, %%xmm21, %%xmm21\n\t"
      "vpxord %%xmm22, %%xmm22, %%xmm22\n\tvpxord %%xmm23, %%xmm23, %%xmm23\n\t"
      "vpxord %%xmm24, %%xmm24, %%xmm24\n\tvpxord %%xmm25, %%xmm25, %%xmm25\n\t"
      "vpxord %%xmm26, %%xmm26, %%xmm26\n\tvpxord %%xmm27, %%xmm27, %%xmm27\n\t"
      "vpxord %%xmm28, %%xmm28, %%xmm28\n\tvpxord %%xmm29, %%xmm29, %%xmm29\n\t"
      "vpxord %%xmm30, %%xmm30, %%xmm30\n\tvpxord %%xmm31, %%xmm31, %%xmm31"
      :
      :
      : "xmm16", "xmm17", "xmm18", "xmm19", "xmm20", "xmm21", "xmm22", "xmm23", "xmm24",
        "xmm25", "xmm26", "xmm27", "xmm28", "xmm29", "xmm30", "xmm31");
  _mm256_zeroupper();
}

}  // namespace ombrisk::step_detail
