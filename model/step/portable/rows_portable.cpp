// The row code's entry points where there is no vector path: the plain one.
#include "model/step/rows_plain.h"
#include "model/step/step_rows.h"

namespace ombrisk::step_detail {

// Every entry point here forwards to the plain level whatever simd_level says, so setting a level
// changes nothing on these processors.
void update_row(const double* grid, int rows, int cols, int r, const Coefficients& q,
                double* out) {
  plain::update_row(grid, rows, cols, r, q, out);
}

void row_stats(const double* v, int cols, bool bounds, RowStats& out) {
  plain::row_stats(v, cols, bounds, out);
}

// home may be row r - 1 of grid; the plain form copies prev into it only after the whole new row
// is computed, so no cell reads an overwritten neighbour.
void update_row_with_stats(const double* grid, int rows, int cols, int r,
                           const Coefficients& q, double* out, const double* prev, bool bounds,
                           RowStats* prev_stats, double* home) {
  plain::update_row_with_stats(grid, rows, cols, r, q, out, prev, bounds, prev_stats, home);
}

void flux_from_exp(double* v, int n, const FluxTerms& t) { plain::flux_from_exp(v, n, t); }

// The maps are passed on unchanged; the plain mapped form updates columns 0 to cols, then does the
// statistics and copy of prev.
void update_row_mapped_with_stats(const double* grid, int rows, int cols, int r,
                                  const Coefficients& q, const CellMaps& maps, double* out,
                                  const double* prev, bool bounds, RowStats* prev_stats,
                                  double* home) {
  plain::update_row_mapped_with_stats(grid, rows, cols, r, q, maps, out, prev, bounds,
                                      prev_stats, home);
}

}  // namespace ombrisk::step_detail
