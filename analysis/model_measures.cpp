/*
 * Turns a model's state into the library's measures: the lattice mean, patches, clusters of open
 * stomata, correlation lengths from distance profiles, and the p at which a stoma opens. No state
 * is kept between calls.
 */
#include "analysis/model_measures.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "analysis/distance_profile.h"

namespace ombrisk::analysis {

double opening_p(const ModelParameters& prm, double open_j) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  // These guard each division below. Written as !(open_j > 0.0), the test also turns away a NaN
  // open_j.
  if (prm.a == 0.0 || prm.Jmax == prm.Jo || !(open_j > 0.0)) return nan;
  const double e = (prm.Jmax * prm.Jo / open_j - prm.Jo) / (prm.Jmax - prm.Jo);
  // The log needs a positive argument. For example, open_j = Jmax makes e = (Jo - Jo) / (Jmax -
  // Jo) = 0, which returns NaN.
  if (!(e > 0.0) || !std::isfinite(e)) return nan;
  return prm.pminj - std::log(e) / prm.a;
}

double lattice_mean(const ModelState& m) {
  double sum = 0.0;
  long long n = 0;
  for (double v : m.p_current.values) {
    if (!std::isnan(v)) {
      sum += v;
      ++n;
    }
  }
  return n > 0 ? sum / static_cast<double>(n) : std::numeric_limits<double>::quiet_NaN();
}

PatchMeasures measure_patches(const ModelState& m, double threshold, Side side) {
  PatchMeasures out;
  out.threshold = threshold;
  if (m.p_current.empty()) {
    out.summary = summarize({});
    return out;
  }
  const Labelling l = label_patches(m.p_current.values.data(), m.rows, m.cols, threshold, side);
  out.summary = summarize(l.sizes);
  std::int64_t members = 0;
  for (std::int64_t s : l.sizes) members += s;
  // The fraction is over every cell, NaN cells included.
  out.fraction = static_cast<double>(members) / (static_cast<double>(m.rows) * m.cols);
  return out;
}

PatchSummary measure_clusters(const ModelState& m, double open_j, int distance) {
  const StomaTable& st = m.stomata;
  // A negative count is treated as zero stomata.
  const int n = std::max(0, st.stoma_count);
  const Labelling l = cluster_open_stomata(st.stoma_row.data(), st.stoma_col.data(),
                                           st.stoma_j.data(), n, open_j, distance);
  return summarize(l.sizes);
}

double p_correlation_length(const ModelState& m, int max_distance) {
  if (m.p_current.empty()) return std::numeric_limits<double>::quiet_NaN();
  return correlation_length(
      field_profile(m.p_current.values.data(), m.rows, m.cols, max_distance).correlation);
}

double open_correlation_length(const ModelState& m, double open_j, int max_distance) {
  const StomaTable& st = m.stomata;
  const int n = std::max(0, st.stoma_count);
  std::vector<double> open(static_cast<std::size_t>(n));
  // Openness is coded 1 or 0, so this correlates open against shut, not J itself.
  for (int i = 0; i < n; ++i) open[i] = st.stoma_j[i] > open_j ? 1.0 : 0.0;
  return correlation_length(site_profile(m.rows, m.cols, st.stoma_row.data(),
                                         st.stoma_col.data(), open.data(), n, max_distance)
                                .correlation);
}

int default_correlation_distance(const ModelState& m) {
  // Integer division: with a shorter side of 7, 7 / 4 = 1. Sides under 4 give 0, which is raised
  // to 1.
  return std::max(1, std::min(m.rows, m.cols) / 4);
}

}  // namespace ombrisk::analysis
