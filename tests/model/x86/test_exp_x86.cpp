// Where an x86-64 processor has a vector exponential the step uses it: a
// silent fall back to the scalar one would cost the step its speed. And the
// scalar one is, bit for bit, the exp of the GNU C library built for
// processors with multiply-add, which Linux results were made with.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <random>
#include <vector>

#include "model/step/exp_scalar.h"
#include "model/step/exp_vector.h"
#include "model/step/step_rows.h"
#include "model/step/x86/processor_x86.h"

namespace {

using namespace ombrisk::step_detail;

struct LevelReset {
  ~LevelReset() { set_simd_level(SimdLevel::automatic); }
};

TEST(ExpVector, VectorPathWhereTheProcessorHasOne) {
  LevelReset reset;
  if (processor_has_avx512f()) {
    set_simd_level(SimdLevel::avx512);
    EXPECT_TRUE(exp_vector_in_use()) << "eight at a time";
  }
  if (!processor_has_avx2() || !processor_has_fma()) {
    GTEST_SKIP() << "no AVX2 with multiply-add here";
  }
  set_simd_level(SimdLevel::avx2);
  EXPECT_TRUE(exp_vector_in_use()) << "four at a time";
  set_simd_level(SimdLevel::sse2);
  EXPECT_FALSE(exp_vector_in_use());
  set_simd_level(SimdLevel::plain);
  EXPECT_FALSE(exp_vector_in_use());
}

// Every kind of value: each range the step meets, the scaled ones near
// overflow and in the subnormal results, and any bit pattern.
TEST(ExpScalar, IsTheGnuLibrarysExpWithMultiplyAdd) {
#ifndef __GLIBC__
  GTEST_SKIP() << "the GNU C library's exp is the yardstick";
#endif
  if (!processor_has_fma()) {
    GTEST_SKIP() << "the library takes its variant without multiply-add here";
  }
  std::mt19937_64 gen(5);
  std::vector<double> values;
  for (double range : {1e-12, 1e-3, 1.0, 30.0, 511.9, 709.0, 745.0, 1100.0}) {
    std::uniform_real_distribution<double> pick(-range, range);
    for (int i = 0; i < 200000; ++i) values.push_back(pick(gen));
  }
  for (auto [lo, hi] : {std::pair{709.0, 709.8}, std::pair{-745.2, -708.0},
                        std::pair{-1024.0, -512.0}, std::pair{512.0, 1024.0}}) {
    std::uniform_real_distribution<double> pick(lo, hi);
    for (int i = 0; i < 100000; ++i) values.push_back(pick(gen));
  }
  for (int i = 0; i < 100000; ++i) {
    const std::uint64_t b = gen();
    double v;
    std::memcpy(&v, &b, sizeof v);
    values.push_back(v);
  }
  const double inf = std::numeric_limits<double>::infinity();
  for (double v : {0.0, -0.0, inf, -inf, std::nan(""), -std::nan(""), 0x1p-54, -0x1p-54,
                   512.0, -512.0, 1024.0, -1024.0, 0x1.62e42fefa39efp9, 0x1.62e42fefa39f0p9,
                   -0x1.74910d52d3051p9, -0x1.74910d52d3052p9, 4.9e-324, -4.9e-324}) {
    values.push_back(v);
  }
  int wrong = 0;
  for (double v : values) {
    const double got = exp_scalar(v), want = std::exp(v);
    std::uint64_t g, w;
    std::memcpy(&g, &got, sizeof g);
    std::memcpy(&w, &want, sizeof w);
    if (g != w && ++wrong <= 5) {
      ADD_FAILURE() << std::hexfloat << "exp(" << v << "): " << got << " instead of " << want;
    }
  }
  EXPECT_EQ(wrong, 0);
}

}  // namespace
