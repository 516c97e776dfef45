/*
 * Reads the --analysis options into AnalysisSettings, measures the lattice, and writes the
 * analysis columns of the summary row and the trace lines. read_analysis_option fills the
 * settings. lattice_columns and summary_analysis_columns write the header names, and
 * append_lattice_values and summary_analysis_values write the values in the same order, so each
 * header function and its value function must change together. LeafSamples collects total J and
 * the open fraction through add and note_change, and clear starts a new series.
 */
#include "batch/analysis_columns.h"

#include <charconv>
#include <cmath>
#include <limits>
#include <string_view>

#include "analysis/model_measures.h"
#include "analysis/time_series.h"
#include "datafile/c_text.h"

namespace ombrisk::batch {

namespace {

// The highest value accepted by both --cluster-distance and --correlation-distance.
constexpr int kMaxDistance = 100000;

// Works on a copy with all five measures off, so a list replaces any earlier choice rather than
// adding to it, and an unknown name leaves s untouched. Repeated names do no harm. An empty item
// is rejected, so "patches,,clusters" or a trailing comma fails as unknown measure ''.
std::optional<std::string> read_measures(AnalysisSettings& s, const std::string& value) {
  AnalysisSettings chosen = s;
  chosen.patches = chosen.clusters = chosen.correlation = chosen.oscillation = false;
  chosen.response = false;
  std::string_view rest(value);
  if (rest.empty()) {
    return "name one or more of patches, clusters, correlation, oscillation, response, all";
  }
  // Each pass takes the text up to the next comma. When no comma remains, substr with npos takes
  // the whole rest and the loop ends after that name.
  while (true) {
    const std::size_t comma = rest.find(',');
    const std::string_view name = rest.substr(0, comma);
    if (name == "patches") {
      chosen.patches = true;
    } else if (name == "clusters") {
      chosen.clusters = true;
    } else if (name == "correlation") {
      chosen.correlation = true;
    } else if (name == "oscillation") {
      chosen.oscillation = true;
    } else if (name == "response") {
      chosen.response = true;
    } else if (name == "all") {
      chosen.patches = chosen.clusters = chosen.correlation = chosen.oscillation = true;
      chosen.response = true;
    } else {
      return "unknown measure '" + std::string(name) +
             "' (patches, clusters, correlation, oscillation, response, all)";
    }
    if (comma == std::string_view::npos) break;
    rest.remove_prefix(comma + 1);
  }
  s = chosen;
  return std::nullopt;
}

// Trailing text ("12x") or a leading '+' fails as "not a whole number". A value past int's range,
// or outside [low, high], gives the range message. out is written only on success.
std::optional<std::string> read_whole(const std::string& value, int low, int high, int& out) {
  int v = 0;
  const char* end = value.data() + value.size();
  const auto [ptr, ec] = std::from_chars(value.data(), end, v);
  if (value.empty() || ptr != end || ec == std::errc::invalid_argument) return "not a whole number";
  if (ec == std::errc::result_out_of_range || v < low || v > high)
    return "must be from " + std::to_string(low) + " to " + std::to_string(high);
  out = v;
  return std::nullopt;
}

// Each value carries its own leading comma. The style overload picks the trace's "%.17g", while
// the summary always calls the one-argument form.
std::string number(double v) { return std::string(1, ',').append(shortest_text(v)); }
std::string number(double v, NumberStyle style) {
  return style == NumberStyle::shortest ? number(v) : c_format(",%.17g", v);
}

}  // namespace

// read_analysis_option reads every name other than the first four as --correlation-distance, so it
// relies on this test being made first.
bool is_analysis_option(const std::string& name) {
  return name == "--analysis" || name == "--patch-p" || name == "--patch-side" ||
         name == "--cluster-distance" || name == "--correlation-distance";
}

std::optional<std::string> read_analysis_option(AnalysisSettings& s, const std::string& name,
                                                const std::string& value) {
  if (name == "--analysis") return read_measures(s, value);
  if (name == "--patch-p") {
    double v = 0.0;
    const char* end = value.data() + value.size();
    // from_chars may parse "inf" or "nan", but isfinite rejects them. The NaN default (the
    // lattice's mean p) therefore comes only from leaving the option out.
    const auto [ptr, ec] = std::from_chars(value.data(), end, v, std::chars_format::general);
    if (value.empty() || ptr != end || ec != std::errc{} || !std::isfinite(v)) return "not a number";
    s.patch_p = v;
    return std::nullopt;
  }
  if (name == "--patch-side") {
    if (value == "above") {
      s.patch_side = analysis::Side::above;
    } else if (value == "below") {
      s.patch_side = analysis::Side::below;
    } else {
      return "above or below";
    }
    return std::nullopt;
  }
  // A cluster distance may be 0. A correlation distance must be at least 1, because 0 is the
  // setting for the default.
  if (name == "--cluster-distance") return read_whole(value, 0, kMaxDistance, s.cluster_distance);
  return read_whole(value, 1, kMaxDistance, s.correlation_distance);
}

// The open threshold is computed once and shared by the clusters and the openness correlation.
// Fields of measures that are off keep their zero defaults.
LatticeValues measure_lattice(const ModelState& m, const AnalysisSettings& s,
                              const ObservableSettings& observe) {
  LatticeValues v;
  const double open_j = open_threshold(m, observe);
  if (s.patches) {
    // The p actually used is stored in v.patch_p, so the patch_p column shows the lattice's mean
    // when no --patch-p was given.
    v.patch_p = std::isnan(s.patch_p) ? analysis::lattice_mean(m) : s.patch_p;
    const analysis::PatchMeasures p = analysis::measure_patches(m, v.patch_p, s.patch_side);
    v.patch_count = p.summary.count;
    v.patch_largest = p.summary.largest;
    v.patch_mean = p.summary.mean;
    v.patch_fraction = p.fraction;
  }
  if (s.clusters) {
    const analysis::PatchSummary c = analysis::measure_clusters(m, open_j, s.cluster_distance);
    v.cluster_count = c.count;
    v.cluster_largest = c.largest;
    v.cluster_mean = c.mean;
  }
  if (s.correlation) {
    const int k = s.correlation_distance > 0 ? s.correlation_distance
                                             : analysis::default_correlation_distance(m);
    v.p_correlation_length = analysis::p_correlation_length(m, k);
    v.open_correlation_length = analysis::open_correlation_length(m, open_j, k);
  }
  return v;
}

// Order and count must match the values append_lattice_values writes for the same settings.
std::string lattice_columns(const AnalysisSettings& s) {
  std::string h;
  if (s.patches) h += ",patch_p,patch_count,patch_largest,patch_mean_size,patch_fraction";
  if (s.clusters) h += ",cluster_count,cluster_largest,cluster_mean_size";
  if (s.correlation) h += ",p_correlation_length,open_correlation_length";
  return h;
}

void append_lattice_values(std::string& text, const AnalysisSettings& s,
                           const LatticeValues& v, NumberStyle style) {
  if (s.patches) {
    text += number(v.patch_p, style);
    // Counts are written as integers in both styles.
    text += c_format(",%lld,%lld", v.patch_count, v.patch_largest);
    text += number(v.patch_mean, style);
    text += number(v.patch_fraction, style);
  }
  if (s.clusters) {
    text += c_format(",%lld,%lld", v.cluster_count, v.cluster_largest);
    text += number(v.cluster_mean, style);
  }
  if (s.correlation) {
    text += number(v.p_correlation_length, style);
    text += number(v.open_correlation_length, style);
  }
}

// The first two samples fix the spacing. For example, steps 10, 20, then 35 give 35 - 20 = 15
// against 10, so the series clears and restarts at 35. clear also drops any change already noted.
// With fewer than two samples, any step is accepted.
void LeafSamples::add(int step, double total, double open) {
  if (steps.size() >= 2 && step - steps.back() != steps[1] - steps[0]) clear();
  steps.push_back(step);
  total_j.push_back(total);
  open_fraction.push_back(open);
}

// A change before the first sample is ignored, and a later change replaces an earlier one, so the
// series keeps only the last change made after its first sample.
void LeafSamples::note_change(int step) {
  if (!steps.empty()) change_step = step;
}

void LeafSamples::clear() {
  change_step = -1;
  steps.clear();
  total_j.clear();
  open_fraction.clear();
}

// The oscillation and response names follow the lattice names, in the order
// summary_analysis_values writes them.
std::string summary_analysis_columns(const AnalysisSettings& s) {
  std::string h = lattice_columns(s);
  if (s.oscillation) {
    h += ",total_j_period,total_j_amplitude,open_fraction_period,open_fraction_amplitude,"
         "oscillation_samples";
  }
  if (s.response) {
    h += ",response_step,total_j_before,total_j_after,total_j_half_time,total_j_overshoot,"
         "total_j_wrong_way";
  }
  return h;
}

std::string summary_analysis_values(const ModelState& m, const AnalysisSettings& s,
                                    const ObservableSettings& observe,
                                    const LeafSamples& samples) {
  std::string text;
  if (s.any_on_lattice())
    append_lattice_values(text, s, measure_lattice(m, s, observe), NumberStyle::shortest);
  if (s.oscillation) {
    const std::size_t n = samples.steps.size();
    // add keeps the samples evenly spaced, so the first gap is the gap between every pair. With
    // fewer than two samples, 1.0 only fills the argument.
    const double interval = n >= 2 ? samples.steps[1] - samples.steps[0] : 1.0;
    const analysis::Oscillation j =
        analysis::dominant_oscillation(samples.total_j.data(), n, interval);
    const analysis::Oscillation o =
        analysis::dominant_oscillation(samples.open_fraction.data(), n, interval);
    text += number(j.period) + number(j.amplitude) + number(o.period) + number(o.amplitude);
    // The number of evenly spaced samples behind both oscillations.
    text += c_format(",%lld", static_cast<long long>(n));
  }
  if (s.response) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // All NaN, so with no change noted the five response values print as NaN after an empty
    // response_step column.
    analysis::StepResponse r{nan, nan, nan, nan, nan, nan};
    if (samples.change_step >= 0) {
      // step_response takes times as doubles, so the integer steps are copied, and change_step
      // serves as the change time.
      const std::vector<double> t(samples.steps.begin(), samples.steps.end());
      r = analysis::step_response(t.data(), samples.total_j.data(), t.size(),
                                  samples.change_step);
      text += c_format(",%d", samples.change_step);
    } else {
      text += ",";
    }
    text += number(r.before) + number(r.after) + number(r.half_time) + number(r.overshoot) +
            number(r.wrong_way);
  }
  return text;
}

std::string analysis_usage() {
  return R"(  --analysis LIST     measures added to the summary row and the --trace
                      lines, LIST a comma-separated choice of:
                      patches: patch_p, patch_count, patch_largest,
                        patch_mean_size, patch_fraction (cells of p above
                        patch_p, joined through the six neighbours)
                      clusters: cluster_count, cluster_largest,
                        cluster_mean_size (open stomata joined when within
                        --cluster-distance hexagonal steps)
                      correlation: p_correlation_length,
                        open_correlation_length (where the correlation of p,
                        and of the stomata's openness, with distance falls
                        to 1/e)
                      oscillation (summary only): total_j_period,
                        total_j_amplitude, open_fraction_period,
                        open_fraction_amplitude, oscillation_samples, from
                        total J and the open fraction at every K-th step
                        (--every) of the --steps
                      response (summary only): response_step,
                        total_j_before, total_j_after, total_j_half_time,
                        total_j_overshoot, total_j_wrong_way: total J's
                        response to the last --set made after the first
                        sample, from the same samples
                      all: every one of them
  --patch-p P         the p that bounds the patches (default: the mean p of
                      the lattice at the time)
  --patch-side SIDE   above (default) or below: patches of p above or below it
  --cluster-distance D  open stomata at most D hexagonal steps apart join one
                      cluster (default 2)
  --correlation-distance K  the correlation taken up to K steps apart
                      (default: a quarter of the lattice's shorter side)
)";
}

}  // namespace ombrisk::batch
