// Period, amplitude and step response on synthetic signals whose answers are
// known.
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>
#include <numbers>

#include "analysis/time_series.h"

namespace {

using namespace ombrisk::analysis;

TEST(DominantOscillation, FindsPeriodAndAmplitudeOfASineWithTrend) {
  for (double period : {7.3, 37.3, 180.0, 611.0}) {
    std::vector<double> x;
    for (int t = 0; t < 3000; ++t) {
      x.push_back(4.0 + 0.001 * t + 2.5 * std::sin(2 * std::numbers::pi * t / period + 0.3));
    }
    const Oscillation o = dominant_oscillation(x.data(), x.size(), 10.0);
    EXPECT_NEAR(o.period, 10.0 * period, 10.0 * period * 2e-3) << period;
    EXPECT_NEAR(o.amplitude, 2.5, 0.05) << period;
  }
}

TEST(DominantOscillation, PicksTheStrongerOfTwoAndIgnoresNoise) {
  std::mt19937_64 rng(2);
  std::normal_distribution<double> noise(0.0, 0.5);
  std::vector<double> x;
  for (int t = 0; t < 2000; ++t) {
    x.push_back(1.0 * std::sin(2 * std::numbers::pi * t / 50.0) + 0.4 * std::sin(2 * std::numbers::pi * t / 13.0) +
                noise(rng));
  }
  const Oscillation o = dominant_oscillation(x.data(), x.size(), 1.0);
  EXPECT_NEAR(o.period, 50.0, 0.5);
  EXPECT_NEAR(o.amplitude, 1.0, 0.1);
  // A square wave's strongest component is its fundamental, of amplitude 4/pi.
  x.clear();
  for (int t = 0; t < 2000; ++t) x.push_back((t / 40) % 2 ? 1.0 : -1.0);
  const Oscillation sq = dominant_oscillation(x.data(), x.size(), 1.0);
  EXPECT_NEAR(sq.period, 80.0, 0.5);
  EXPECT_NEAR(sq.amplitude, 4.0 / std::numbers::pi, 0.05);
}

TEST(DominantOscillation, NoPeriodForAFlatOrShortSeries) {
  std::vector<double> flat(100, 3.0);
  EXPECT_TRUE(std::isnan(dominant_oscillation(flat.data(), flat.size(), 1.0).period));
  EXPECT_EQ(dominant_oscillation(flat.data(), flat.size(), 1.0).amplitude, 0.0);
  std::vector<double> line;
  for (int t = 0; t < 100; ++t) line.push_back(2.0 * t);  // the trend is taken out
  EXPECT_TRUE(std::isnan(dominant_oscillation(line.data(), line.size(), 1.0).period));
  EXPECT_TRUE(std::isnan(dominant_oscillation(flat.data(), 3, 1.0).period));
  // A settled total whose last bits wobble in rounding.
  for (std::size_t t = 0; t < flat.size(); ++t) flat[t] = 2985.19 + (t % 3) * 4.5e-13;
  EXPECT_TRUE(std::isnan(dominant_oscillation(flat.data(), flat.size(), 1.0).period));
}

TEST(StepResponse, FirstOrderRise) {
  // 2 before the change at t = 100, then 2 + 3 (1 - exp(-(t - 100) / 40)).
  std::vector<double> t, x;
  for (int i = 0; i <= 2000; ++i) {
    t.push_back(i);
    x.push_back(i <= 100 ? 2.0 : 2.0 + 3.0 * (1.0 - std::exp(-(i - 100) / 40.0)));
  }
  const StepResponse r = step_response(t.data(), x.data(), t.size(), 100.0);
  EXPECT_EQ(r.before, 2.0);
  EXPECT_NEAR(r.after, 5.0, 1e-9);
  EXPECT_NEAR(r.change, 3.0, 1e-9);
  EXPECT_NEAR(r.half_time, 40.0 * std::log(2.0), 0.01);
  EXPECT_EQ(r.overshoot, 0.0);
  EXPECT_EQ(r.wrong_way, 0.0);
}

TEST(StepResponse, WrongWayThenOvershootOnAFall) {
  // A fall of 10 (from 0 to -10) that first rises by 2 (a fifth of the
  // change, the wrong way), crosses -5 at t = 13 + 3 * (5 / 13) ... , goes
  // to -13 and settles at -10. Piecewise linear, sampled at every integer.
  std::vector<double> t, x;
  const auto at = [](double s) {
    if (s <= 0) return 0.0;
    if (s <= 4) return 2.0 * s / 4;               // up to +2
    if (s <= 12) return 2.0 - 15.0 * (s - 4) / 8;  // down to -13
    if (s <= 16) return -13.0 + 3.0 * (s - 12) / 4;
    return -10.0;
  };
  for (int i = -5; i <= 200; ++i) {
    t.push_back(i);
    x.push_back(at(i));
  }
  const StepResponse r = step_response(t.data(), x.data(), t.size(), 0.0);
  EXPECT_EQ(r.before, 0.0);
  EXPECT_EQ(r.after, -10.0);
  EXPECT_NEAR(r.wrong_way, 0.2, 1e-12);
  EXPECT_NEAR(r.overshoot, 0.3, 1e-12);
  EXPECT_NEAR(r.half_time, 4.0 + 7.0 * 8.0 / 15.0, 1e-12);  // -5 reached on the way down
}

TEST(StepResponse, LevelsAreMeansOfTheLastTenthOnEachSide) {
  // An oscillation of period 2 about 1 before the change and about 3 after:
  // the levels are its means, not the phase the last sample caught.
  std::vector<double> t, x;
  for (int i = 0; i < 400; ++i) {
    t.push_back(i);
    x.push_back((i < 200 ? 1.0 : 3.0) + (i % 2 ? 0.5 : -0.5));
  }
  const StepResponse r = step_response(t.data(), x.data(), t.size(), 199.0);
  EXPECT_EQ(r.before, 1.0);
  EXPECT_EQ(r.after, 3.0);
  // The first sample after the change, 2.5, is 3/4 of the way: half of it
  // is reached 2/3 of a step after the change.
  EXPECT_NEAR(r.half_time, 2.0 / 3.0, 1e-12);
}

TEST(StepResponse, NothingToMeasureWithoutSamplesOnBothSidesOrAChange) {
  std::vector<double> t = {0, 1, 2}, x = {1, 1, 1};
  EXPECT_TRUE(std::isnan(step_response(t.data(), x.data(), 3, 5.0).half_time));
  EXPECT_TRUE(std::isnan(step_response(t.data(), x.data(), 3, -1.0).change));
  const StepResponse flat = step_response(t.data(), x.data(), 3, 0.5);
  EXPECT_EQ(flat.change, 0.0);
  EXPECT_TRUE(std::isnan(flat.half_time));
}

}  // namespace
