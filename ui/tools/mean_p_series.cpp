/*
 * Keeps the plot's whole-leaf quantities as a bounded, step-ordered list of points, writes them as
 * CSV text, and estimates steps per second from recent (step, time) pairs. record() appends,
 * replaces or restarts the list; when the samples exceed the capacity it doubles stride_ and calls
 * thin(), which compacts points_ in place. Both share tail_not_sample_, which marks a last point
 * kept only so the plot reaches the newest step; record() drops that tail before placing the next
 * record. StepRate stands apart: a deque trimmed to a time window.
 */
#include "ui/tools/mean_p_series.h"

#include <algorithm>

#include "datafile/c_text.h"

namespace ombrisk {

MeanPSeries::MeanPSeries(std::size_t capacity) : capacity_(std::max<std::size_t>(capacity, 2)) {
  // At most capacity_ + 1 points are held at once (capacity_ samples and a tail, or capacity_ + 1
  // samples just before thinning), so this reserve keeps the vector from reallocating.
  points_.reserve(capacity_ + 2);
}

void MeanPSeries::reset() {
  points_.clear();
  stride_ = 1;
  tail_not_sample_ = false;
}

const char* series_column(LeafSeries series) {
  switch (series) {
    case LeafSeries::mean_p: return "mean_p";
    case LeafSeries::mean_j: return "mean_j";
    case LeafSeries::open_fraction: return "open_fraction";
    case LeafSeries::patch_count: return "patch_count";
  }
  // A value outside the enumerators gives an empty column name.
  return "";
}

double series_value(const MeanPPoint& point, LeafSeries series) {
  switch (series) {
    case LeafSeries::mean_p: return point.mean_p;
    case LeafSeries::mean_j: return point.mean_j;
    case LeafSeries::open_fraction: return point.open_fraction;
    case LeafSeries::patch_count: return point.patch_count;
  }
  // A value outside the enumerators reads as mean_p.
  return point.mean_p;
}

void MeanPSeries::record(int step, double mean_p) {
  MeanPPoint point;
  point.step = step;
  point.mean_p = mean_p;
  record(point);
}

void MeanPSeries::record(const MeanPPoint& point) {
  const int step = point.step;
  // A step going back starts the series again, and this record becomes its first point.
  if (!points_.empty() && step < points_.back().step) reset();
  if (points_.empty()) {
    points_.push_back(point);
    return;
  }
  if (step == points_.back().step) {
    points_.back() = point;
    return;
  }
  // The old tail is superseded by this newer record, so the list holds samples and at most one
  // tail.
  if (tail_not_sample_) points_.pop_back();
  // The last point is now a sample (the first point always is).
  const bool is_sample = std::int64_t{step} - points_.back().step >= stride_;
  points_.push_back(point);
  tail_not_sample_ = !is_sample;
  if (!tail_not_sample_) {
    // One doubling may leave too many samples when the spacing is uneven, hence the loop. thin()
    // can set tail_not_sample_, so the tail is left out of the count.
    while (points_.size() - (tail_not_sample_ ? 1 : 0) > capacity_) {
      stride_ *= 2;
      thin();
    }
  }
}

void MeanPSeries::thin() {
  const MeanPPoint newest = points_.back();
  // The tail is not a sample: it is set aside and may return after the pass.
  if (tail_not_sample_) points_.pop_back();
  std::size_t kept = 1;
  for (std::size_t i = 1; i < points_.size(); ++i) {
    // Spacing is measured from the last kept point, not the original neighbour. Example: capacity
    // 2, steps 0, 1, 2 → stride 2, and 0 and 2 survive.
    if (std::int64_t{points_[i].step} - points_[kept - 1].step >= stride_) {
      points_[kept++] = points_[i];
    }
  }
  points_.resize(kept);
  // The newest record stays, as the tail if the wider spacing dropped it.
  tail_not_sample_ = points_.back().step != newest.step;
  if (tail_not_sample_) points_.push_back(newest);
}

std::string MeanPSeries::csv() const {
  std::string text = "step,mean_p\n";
  for (const MeanPPoint& point : points_) {
    text += c_format("%d,%.17g\n", point.step, point.mean_p);
  }
  return text;
}

std::string MeanPSeries::csv(const std::vector<LeafSeries>& shown) const {
  std::string text = "step";
  for (const LeafSeries s : kLeafSeries)
    if (std::find(shown.begin(), shown.end(), s) != shown.end()) text.append(",").append(series_column(s));
  text += '\n';
  for (const MeanPPoint& point : points_) {
    text += std::to_string(point.step);
    for (const LeafSeries s : kLeafSeries)
      if (std::find(shown.begin(), shown.end(), s) != shown.end())
        text += c_format(",%.17g", series_value(point, s));
    text += '\n';
  }
  return text;
}

void StepRate::add(int step, double seconds) {
  if (!samples_.empty() && step < samples_.back().step) samples_.clear();
  samples_.push_back({step, seconds});
  // At least two pairs always stay, so a rate exists even when pairs come further apart than the
  // window.
  while (samples_.size() > 2 && samples_.front().seconds < seconds - kWindowSeconds) {
    samples_.pop_front();
  }
}

double StepRate::per_second(double now) const {
  if (samples_.size() < 2) return 0.0;
  const Sample& newest = samples_.back();
  const Sample& previous = samples_[samples_.size() - 2];
  // Example: pairs 10 s apart make the rate go stale 20 s after the newest one, not 5 s.
  const double stale_after = std::max(kWindowSeconds, 2.0 * (newest.seconds - previous.seconds));
  if (now - newest.seconds > stale_after) return 0.0;
  const Sample& oldest = samples_.front();
  const double elapsed = newest.seconds - oldest.seconds;
  // Equal time stamps would divide by zero.
  if (elapsed <= 0.0) return 0.0;
  // Example: step 100 at t = 0 and step 600 at t = 5 give 100 steps per second.
  return static_cast<double>(newest.step - oldest.step) / elapsed;
}

}  // namespace ombrisk
