/*
 * Computes lattice rows, row statistics and stoma fluxes one value at a time, in the orders the
 * header fixes for the vector paths. update_row and the mapped form pick a template instantiation
 * by whether rows above and below exist; edge columns take their own cell forms. row_stats keeps
 * kSumLanes running sums and NaN-started bounds the way vector lanes do, and leaves the tail to
 * finish_lane_stats. The _with_stats forms compute the new row first, then prev's statistics, then
 * the copy of prev to home.
 */
#include "model/step/rows_plain.h"

#include <cmath>
#include <cstddef>
#include <cstring>

#include "model/pinned_ops.h"
#include "model/step/row_cells.h"
#include "model/step/row_stats_parts.h"

namespace ombrisk::step_detail::plain {

void update_row(const double* grid, int rows, int cols, int r, const Coefficients& q,
                double* out) {
  const double* m = grid + static_cast<std::size_t>(r) * cols;
  // The top row has no u and the bottom row no d; a one-row lattice has neither.
  const double* u = r > 0 ? m - cols : nullptr;
  const double* d = r + 1 < rows ? m + cols : nullptr;
  const int last = cols - 1;
  if (u && d) {
    row_ends<true, true>(u, m, d, cols, q, out);
    inner_cells<true, true>(u, m, d, 1, last, q, out);
  } else if (d) {
    row_ends<false, true>(u, m, d, cols, q, out);
    inner_cells<false, true>(u, m, d, 1, last, q, out);
  } else if (u) {
    row_ends<true, false>(u, m, d, cols, q, out);
    inner_cells<true, false>(u, m, d, 1, last, q, out);
  } else {
    row_ends<false, false>(u, m, d, cols, q, out);
    inner_cells<false, false>(u, m, d, 1, last, q, out);
  }
}

void row_stats(const double* v, int cols, bool bounds, RowStats& out) {
  Lanes l;
  // end is cols rounded down to a multiple of kSumLanes; cells from end on are left to
  // finish_lane_stats.
  const int end = (cols / kSumLanes) * kSumLanes;
  for (double& s : l.sum) s = 0.0;
  for (int c = 0; c < end; c += kSumLanes) {
    for (int j = 0; j < kSumLanes; ++j) l.sum[j] = add_sd(l.sum[j], v[c + j]);
  }
  if (bounds) {
    // The lanes as the vector minimum and maximum take them: a lane keeps
    // its value only while that is below (above) the cell, NaN included.
    double los[kSumLanes], his[kSumLanes];
    // A comparison with NaN is false, so each lane takes its first cell, as a scan started from
    // NaN.
    for (int j = 0; j < kSumLanes; ++j) los[j] = his[j] = NAN;
    for (int c = 0; c < end; c += kSumLanes) {
      for (int j = 0; j < kSumLanes; ++j) {
        const double x = v[c + j];
        // Example: a lane at NaN meeting 3 becomes 3; meeting NaN later, 3 < NaN is false, so it
        // becomes NaN again.
        los[j] = los[j] < x ? los[j] : x;
        his[j] = his[j] > x ? his[j] : x;
      }
    }
    combine_lane_bounds(los, his, kSumLanes, l.lo, l.hi);
  }
  finish_lane_stats(v, cols, end, bounds, l, out);
}

void update_row_with_stats(const double* grid, int rows, int cols, int r,
                           const Coefficients& q, double* out, const double* prev, bool bounds,
                           RowStats* prev_stats, double* home) {
  plain::update_row(grid, rows, cols, r, q, out);
  // Without prev there are no statistics and no copy, and prev_stats is not touched.
  if (!prev) return;
  plain::row_stats(prev, cols, bounds, *prev_stats);
  // Only now: the row's cells read the row above, which `home` may be.
  if (home) std::memcpy(home, prev, static_cast<std::size_t>(cols) * sizeof(double));
}

void flux_from_exp(double* v, int n, const FluxTerms& t) {
  // An exponential of 0 gives numerator / Jo; each value is replaced in place.
  for (int i = 0; i < n; ++i) v[i] = div_sd(t.numerator, add_sd(mul_sd(v[i], t.span), t.Jo));
}

}  // namespace ombrisk::step_detail::plain

namespace ombrisk::step_detail::plain {

namespace {

// Columns [c0, c1) with the edge forms at the row's two ends.
template <bool Up, bool Down, class CellQ>
void mapped_cells(const double* u, const double* m, const double* d, int cols, int c0, int c1,
                  CellQ qc, double* out) {
  // An empty or reversed range writes nothing.
  if (c0 >= c1) return;
  // With one column the cell has neighbours on neither side, so it takes the form with both sides
  // absent.
  if (cols == 1) {
    out[0] = cell<Up, Down, false, false>(u, m, d, 0, qc(0));
    return;
  }
  // Example: cols 5, c0 0, c1 5 gives column 0 and column 4 their edge forms and columns 1 to 3
  // the inner form. With c0 2 and c1 4, only columns 2 and 3 are written, both inner.
  if (c0 == 0) out[0] = cell<Up, Down, false, true>(u, m, d, 0, qc(0));
  const int end = c1 < cols - 1 ? c1 : cols - 1;
  for (int c = c0 > 1 ? c0 : 1; c < end; ++c) out[c] = cell<Up, Down, true, true>(u, m, d, c, qc(c));
  if (c1 == cols) out[cols - 1] = cell<Up, Down, true, false>(u, m, d, cols - 1, qc(cols - 1));
}

}  // namespace

void update_row_mapped(const double* grid, int rows, int cols, int r, const Coefficients& q,
                       const CellMaps& maps, double* out, int c0, int c1) {
  const std::size_t base = static_cast<std::size_t>(r) * cols;
  const double* m = grid + base;
  const double* u = r > 0 ? m - cols : nullptr;
  const double* d = r + 1 < rows ? m + cols : nullptr;
  // The maps cover the whole lattice, so they are offset to row r's first cell.
  const double* kin = maps.kin ? maps.kin + base : nullptr;
  const double* leaf = maps.leaf_p ? maps.leaf_p + base : nullptr;
  // Each cell starts from q and replaces kin or target only where a map is given; with offset, the
  // target is leaf plus mean_p through the pinned add.
  const auto qc = [&](int c) {
    Coefficients k = q;
    if (kin) k.kin = kin[c];
    if (leaf) k.target = maps.offset ? add_sd(leaf[c], maps.mean_p) : leaf[c];
    return k;
  };
  if (u && d) {
    mapped_cells<true, true>(u, m, d, cols, c0, c1, qc, out);
  } else if (d) {
    mapped_cells<false, true>(u, m, d, cols, c0, c1, qc, out);
  } else if (u) {
    mapped_cells<true, false>(u, m, d, cols, c0, c1, qc, out);
  } else {
    mapped_cells<false, false>(u, m, d, cols, c0, c1, qc, out);
  }
}

void update_row_mapped_with_stats(const double* grid, int rows, int cols, int r,
                                  const Coefficients& q, const CellMaps& maps, double* out,
                                  const double* prev, bool bounds, RowStats* prev_stats,
                                  double* home) {
  // The whole row comes first, before the statistics of prev and the copy to home, so a home that
  // is row r - 1 is read before it is overwritten.
  update_row_mapped(grid, rows, cols, r, q, maps, out, 0, cols);
  if (!prev) return;
  plain::row_stats(prev, cols, bounds, *prev_stats);
  // Only now: the row's cells read the row above, which `home` may be.
  if (home) std::memcpy(home, prev, static_cast<std::size_t>(cols) * sizeof(double));
}

}  // namespace ombrisk::step_detail::plain
