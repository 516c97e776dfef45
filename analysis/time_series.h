// Measures of a quantity followed in time (total J, the open fraction, mean
// p, ...): its dominant oscillation, and its response to a step change.
#pragma once

#include <cstddef>

namespace ombrisk::analysis {

// The strongest oscillation in samples x[0..n) taken every `interval` (steps
// or any unit): after the mean and the least-squares line are taken out, the
// sine wave A sin(2 pi f t + phase) fitted by least squares that explains the
// most of the series, for f between 1 / (n interval) and 1 / (2 interval):
// found near the peak of the Fourier transform of the series (padded to
// twice its length), then refined. period = 1 / f, amplitude = A. NaN period
// and zero amplitude for a series that does not vary (beyond 1e-12 of its
// largest magnitude, the level of rounding) or has fewer than four samples.
struct Oscillation {
  double period = 0.0;
  double amplitude = 0.0;
};
Oscillation dominant_oscillation(const double* x, std::size_t n, double interval);

// The response of x (sampled at times t, increasing) to a change made at
// time `change_time`:
//   before      the mean of the last tenth of the samples at or before the
//               change (at least one)
//   after       the mean of the last tenth of the samples after it (at least one)
//   change      after - before
//   half_time   the time from the change until x has first gone half the
//               change, interpolated linearly between samples (NaN if never)
//   overshoot   how far x goes beyond `after`, as a fraction of the change
//               (0 if never)
//   wrong_way   how far x first goes the other way, as a fraction of the
//               change: the most it moves against the change before the
//               half time (0 if never)
// Excursions of no more than 1e-12 of the change (rounding) count as 0.
// Everything but `before` is NaN when no sample lies on either side of the
// change or the change is 0.
struct StepResponse {
  double before = 0.0;
  double after = 0.0;
  double change = 0.0;
  double half_time = 0.0;
  double overshoot = 0.0;
  double wrong_way = 0.0;
};
StepResponse step_response(const double* t, const double* x, std::size_t n, double change_time);

}  // namespace ombrisk::analysis
