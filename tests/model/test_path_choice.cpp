// The step's choice of vector level: what OMBRISK_STEP_VECTOR may say, and
// that the timed choice is a level this processor runs and leaves no trace
// on the levels forced afterwards. (That every level gives the same bits is
// test_time_step's.)
#include <gtest/gtest.h>

#include "model/step/path_choice.h"
#include "model/step/processor.h"
#include "model/step/step_rows.h"

namespace {

using namespace ombrisk::step_detail;

TEST(PathChoice, EnvironmentValues) {
  EXPECT_EQ(parse_step_vector("plain"), SimdLevel::plain);
  EXPECT_EQ(parse_step_vector("sse2"), SimdLevel::sse2);
  EXPECT_EQ(parse_step_vector("avx2"), SimdLevel::avx2);
  EXPECT_EQ(parse_step_vector("avx512"), SimdLevel::avx512);
  EXPECT_EQ(parse_step_vector("fastest"), SimdLevel::automatic);
  EXPECT_EQ(parse_step_vector(""), SimdLevel::automatic);
  for (const char* bad : {"AVX2", "avx", "avx-512", " sse2", "widest", "4"}) {
    EXPECT_FALSE(parse_step_vector(bad).has_value()) << bad;
  }
}

TEST(PathChoice, TimedChoiceIsALevelTheProcessorRuns) {
  const SimdLevel widest = widest_simd_level();
  for (int i = 0; i < 3; ++i) {
    const SimdLevel chosen = fastest_simd_level(widest);
    EXPECT_LE(static_cast<int>(chosen), static_cast<int>(widest));
    EXPECT_TRUE(widest == SimdLevel::plain ? chosen == SimdLevel::plain
                                           : chosen != SimdLevel::plain);
  }
  // The process's own choice times only the levels worth it here.
  const PathChoice& c = path_choice();
  if (!c.from_environment) {
    EXPECT_LE(static_cast<int>(c.level), static_cast<int>(widest_timed_simd_level()));
  }
  EXPECT_LE(static_cast<int>(widest_timed_simd_level()), static_cast<int>(widest));
  EXPECT_LE(static_cast<int>(c.level), static_cast<int>(widest));
  EXPECT_GE(c.probe_ms, 0.0);
}

TEST(PathChoice, TimingLeavesTheForcedLevelsAlone) {
  const SimdLevel widest = widest_simd_level();
  fastest_simd_level(widest);
  for (SimdLevel level : {SimdLevel::plain, SimdLevel::sse2, SimdLevel::avx2, SimdLevel::avx512}) {
    set_simd_level(level);
    const SimdLevel expected =
        static_cast<int>(level) < static_cast<int>(widest) ? level : widest;
    EXPECT_EQ(simd_level(), expected);
  }
  set_simd_level(SimdLevel::automatic);
  EXPECT_EQ(simd_level(), path_choice().level);
}

}  // namespace
