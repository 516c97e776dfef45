#include "model/step/x86/processor_x86.h"

#include "model/step/processor.h"

namespace ombrisk::step_detail {

bool processor_has_avx2() {
  static const bool yes = __builtin_cpu_supports("avx2");
  return yes;
}

bool processor_has_fma() {
  static const bool yes = __builtin_cpu_supports("fma");
  return yes;
}

bool processor_has_avx512f() {
  static const bool yes = __builtin_cpu_supports("avx512f");
  return yes;
}

SimdLevel widest_simd_level() {
  // SSE2 is part of x86-64.
  return processor_has_avx512f() ? SimdLevel::avx512
         : processor_has_avx2()  ? SimdLevel::avx2
                                 : SimdLevel::sse2;
}

SimdLevel untimed_simd_level() {
  // On an Intel Xeon (Sapphire Rapids) the AVX-512 step was 0-9% faster than
  // the AVX2 one in cache and 10-31% slower out of it (800 x 800, 1 and 2
  // threads). Intel's processors lower their clock for 512-bit work, which is
  // why compilers default to 256-bit vectors on them.
  static const bool intel = __builtin_cpu_is("intel");
  const SimdLevel widest = widest_simd_level();
  return intel && widest == SimdLevel::avx512 ? SimdLevel::avx2 : widest;
}

}  // namespace ombrisk::step_detail
