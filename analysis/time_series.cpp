#include "analysis/time_series.h"

#include <algorithm>
#include <cmath>
#include <complex>
#include <limits>
#include <vector>

#include "analysis/fft.h"

namespace ombrisk::analysis {

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kPi = 3.14159265358979323846;

// The least-squares fit of c0 + c1 t + a cos(2 pi f t) + b sin(2 pi f t) to
// y (already without its own line), for f in cycles per sample: the sum of
// squares the sine explains and its amplitude sqrt(a^2 + b^2). Fitting the
// line with the sine keeps both true with only a few periods in the series,
// where a sine is far from orthogonal to a line, a cosine or a constant.
struct SineFit {
  double explained = 0.0;
  double amplitude = 0.0;
};
SineFit fit_at(const std::vector<double>& y, double f) {
  // The phase advances by a rotation each sample; renormalised now and then
  // so the rotation's rounding does not build up over long series.
  const std::complex<double> turn(std::cos(2.0 * kPi * f), std::sin(2.0 * kPi * f));
  std::complex<double> w(1.0, 0.0);
  double g[4][5] = {};  // the normal equations, the right-hand side last
  const double scale = 1.0 / static_cast<double>(y.size());
  for (std::size_t t = 0; t < y.size(); ++t) {
    const double basis[4] = {1.0, static_cast<double>(t) * scale, w.real(), w.imag()};
    for (int i = 0; i < 4; ++i) {
      for (int j = 0; j < 4; ++j) g[i][j] += basis[i] * basis[j];
      g[i][4] += basis[i] * y[t];
    }
    w *= turn;
    if ((t & 1023) == 1023) w /= std::abs(w);
  }
  double rhs[4];
  for (int i = 0; i < 4; ++i) rhs[i] = g[i][4];
  // Gaussian elimination with partial pivoting.
  for (int col = 0; col < 4; ++col) {
    int pivot = col;
    for (int r = col + 1; r < 4; ++r) {
      if (std::abs(g[r][col]) > std::abs(g[pivot][col])) pivot = r;
    }
    if (!(std::abs(g[pivot][col]) > 1e-12 * static_cast<double>(y.size()))) return {};
    for (int j = 0; j < 5; ++j) std::swap(g[col][j], g[pivot][j]);
    for (int r = 0; r < 4; ++r) {
      if (r == col) continue;
      const double factor = g[r][col] / g[col][col];
      for (int j = col; j < 5; ++j) g[r][j] -= factor * g[col][j];
    }
  }
  double coef[4];
  for (int i = 0; i < 4; ++i) coef[i] = g[i][4] / g[i][i];
  double explained = 0.0;
  for (int i = 0; i < 4; ++i) explained += coef[i] * rhs[i];
  return {explained, std::sqrt(coef[2] * coef[2] + coef[3] * coef[3])};
}

}  // namespace

Oscillation dominant_oscillation(const double* x, std::size_t n, double interval) {
  Oscillation out{kNaN, 0.0};
  if (n < 4) return out;
  // Mean and linear trend out.
  const double tn = static_cast<double>(n);
  double sx = 0.0, st = 0.0, stt = 0.0, stx = 0.0;
  for (std::size_t t = 0; t < n; ++t) {
    const double tt = static_cast<double>(t);
    sx += x[t];
    st += tt;
    stt += tt * tt;
    stx += tt * x[t];
  }
  const double slope = (tn * stx - st * sx) / (tn * stt - st * st);
  const double icept = (sx - slope * st) / tn;
  std::vector<double> y(n);
  double spread = 0.0, level = 0.0;
  for (std::size_t t = 0; t < n; ++t) {
    y[t] = x[t] - (icept + slope * static_cast<double>(t));
    spread = std::max(spread, std::abs(y[t]));
    level = std::max(level, std::abs(x[t]));
  }
  // Variations at the level of rounding are no oscillation.
  if (!(spread > 1e-12 * level) || !std::isfinite(spread)) return out;
  // The peak on the grid of a transform padded to twice the length or more.
  const std::size_t m = fft_size_for(2 * n);
  std::vector<std::complex<double>> z(m);
  for (std::size_t t = 0; t < n; ++t) z[t] = y[t];
  Fft(m).transform(z.data(), false);
  const std::size_t lowest = static_cast<std::size_t>(std::ceil(static_cast<double>(m) / tn));
  std::size_t best = lowest;
  for (std::size_t k = lowest; k <= m / 2; ++k) {
    if (std::norm(z[k]) > std::norm(z[best])) best = k;
  }
  // Refined by golden-section search within a grid step either side.
  const double step = 1.0 / static_cast<double>(m);
  double lo = std::max(1.0 / tn, (static_cast<double>(best) - 1.0) * step);
  double hi = std::min(0.5, (static_cast<double>(best) + 1.0) * step);
  const double g = 0.6180339887498949;
  double a = hi - g * (hi - lo), b = lo + g * (hi - lo);
  double pa = fit_at(y, a).explained, pb = fit_at(y, b).explained;
  for (int i = 0; i < 60 && hi - lo > 1e-12 * hi; ++i) {
    if (pa < pb) {
      lo = a;
      a = b;
      pa = pb;
      b = lo + g * (hi - lo);
      pb = fit_at(y, b).explained;
    } else {
      hi = b;
      b = a;
      pb = pa;
      a = hi - g * (hi - lo);
      pa = fit_at(y, a).explained;
    }
  }
  const double f = 0.5 * (lo + hi);
  out.period = interval / f;
  out.amplitude = fit_at(y, f).amplitude;
  return out;
}

StepResponse step_response(const double* t, const double* x, std::size_t n, double change_time) {
  StepResponse r{kNaN, kNaN, kNaN, kNaN, kNaN, kNaN};
  std::size_t first = 0;  // the first sample after the change
  while (first < n && t[first] <= change_time) ++first;
  if (first == 0 || first == n) {
    if (first > 0) r.before = x[first - 1];  // (only when nothing follows the change)
    return r;
  }
  const std::size_t lead = std::max<std::size_t>(1, first / 10);
  double lead_sum = 0.0;
  for (std::size_t i = first - lead; i < first; ++i) lead_sum += x[i];
  r.before = lead_sum / static_cast<double>(lead);
  const std::size_t after_count = n - first;
  const std::size_t tail = std::max<std::size_t>(1, after_count / 10);
  double sum = 0.0;
  for (std::size_t i = n - tail; i < n; ++i) sum += x[i];
  r.after = sum / static_cast<double>(tail);
  r.change = r.after - r.before;
  if (!(r.change != 0.0) || !std::isfinite(r.change)) return r;
  // Progress along the change: 0 before it, 1 at its end.
  const auto progress = [&](std::size_t i) { return (x[i] - r.before) / r.change; };
  std::size_t half = n;
  for (std::size_t i = first; i < n; ++i) {
    if (progress(i) >= 0.5) {
      half = i;
      break;
    }
  }
  if (half < n) {
    const double p1 = progress(half);
    const double p0 = half == first ? 0.0 : progress(half - 1);
    const double t0 = half == first ? change_time : t[half - 1];
    r.half_time = t0 + (t[half] - t0) * (0.5 - p0) / (p1 - p0) - change_time;
  }
  double most = -std::numeric_limits<double>::infinity(), least = 0.0;
  for (std::size_t i = first; i < n; ++i) {
    const double q = progress(i);
    most = std::max(most, q);
    if (i < half) least = std::min(least, q);
  }
  // Excursions within rounding of the levels (the mean `after` is itself
  // rounded) are none.
  constexpr double kRounding = 1e-12;
  r.overshoot = most - 1.0 > kRounding ? most - 1.0 : 0.0;
  r.wrong_way = -least > kRounding ? -least : 0.0;
  return r;
}

}  // namespace ombrisk::analysis
