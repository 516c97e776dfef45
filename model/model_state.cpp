/*
 * Builds, resets and checks the storage of ModelState, and computes a stoma's flux with the step's
 * own arithmetic. start_up_model runs a fixed order: a fresh record, then reset_lattice (both
 * grids zeroed, stale variation dropped, every J set to the flux at p 0, display bounds reset),
 * then allocate_stoma_table, which sizes all three stoma arrays, then the ten start-up positions.
 * reset_lattice resizes only stoma_j, while allocate_stoma_table resizes the positions too.
 */
#include "model/model_state.h"

#include "model/leaf_variation.h"

#include <cmath>

#include "model/pinned_ops.h"
#include "model/step/exp_scalar.h"

namespace ombrisk {

bool is_lattice_side(int side) {
  for (int s : kLatticeSides)
    if (s == side) return true;
  return false;
}

double stoma_flux(const ModelParameters& params, double p) {
  using step_detail::add_sd, step_detail::div_sd, step_detail::mul_sd, step_detail::sub_sd;
  // The step's own exponential, not the C library's, which differs between
  // platforms in the last bit.
  const double e = step_detail::exp_scalar(-mul_sd(sub_sd(p, params.pminj), params.a));
  return div_sd(mul_sd(params.Jmax, params.Jo),
                add_sd(mul_sd(e, sub_sd(params.Jmax, params.Jo)), params.Jo));
}

static void build_grid(PGrid& grid, int rows, int cols) {
  grid.rows = rows;
  grid.cols = cols;
  // The size is multiplied in size_t, not int: an 800 x 800 lattice has 640000 cells.
  grid.values.assign(static_cast<std::size_t>(rows) * static_cast<std::size_t>(cols), 0.0);
}

void reset_lattice(ModelState& m) {
  build_grid(m.p_current, m.rows, m.cols);
  build_grid(m.p_next, m.rows, m.cols);
  drop_stale_variation(m);
  StomaTable& st = m.stomata;
  st.stoma_j.assign(static_cast<std::size_t>(st.stoma_count), 0.0);

  DisplaySettings& d = m.display;
  d.j_display_max = 0.0;
  // The minimum starts at the float maximum and the maximum at 0, so the first stoma sets both;
  // every stoma gets the same j0, so both bounds end at j0 when there are any stomata.
  d.j_display_min = kFloatMaxAsDouble;
  const double j0 = stoma_flux(m.params, 0.0);
  for (int i = 0; i < st.stoma_count; ++i) {
    st.stoma_j[i] = j0;
    if (!(st.stoma_j[i] > d.j_display_min)) d.j_display_min = st.stoma_j[i];
    if (!(d.j_display_max > st.stoma_j[i])) d.j_display_max = st.stoma_j[i];
  }

  m.step = 0;
  m.cell_count = m.cols * m.rows;
  m.mean_p = 0.0;
  d.p_display_min = -5.0;
  d.p_display_max = 5.0;
}

void free_lattice(ModelState& m) {
  m.p_current = PGrid{};
  m.p_next = PGrid{};
}

void allocate_stoma_table(ModelState& m) {
  StomaTable& st = m.stomata;
  // A negative count gives empty arrays instead of a huge size.
  const std::size_t n = st.stoma_count > 0 ? static_cast<std::size_t>(st.stoma_count) : 0;
  st.stoma_col.assign(n, 0);
  st.stoma_row.assign(n, 0);
  st.stoma_j.assign(n, stoma_flux(m.params, 0.0));
  // This runs after the resize, so per-stoma arrays sized for the old count are cleared.
  drop_stale_variation(m);
}

void place_startup_stomata(ModelState& m) {
  // This writes ten entries by index, so the table must already hold at least ten, as the default
  // count of 10 gives.
  for (int i = 0; i < kStartupStomaCount; ++i) {
    m.stomata.stoma_col[i] = kStartupStomaCol[i];
    m.stomata.stoma_row[i] = kStartupStomaRow[i];
  }
}

void start_up_model(ModelState& m) {
  // The whole record is replaced first, so no grid, array or setting from before carries over.
  m = ModelState{};
  reset_lattice(m);
  allocate_stoma_table(m);
  place_startup_stomata(m);
}

bool stomata_inside_lattice(const ModelState& m) {
  const StomaTable& st = m.stomata;
  // A negative count is refused before it is cast to size_t.
  if (st.stoma_count < 0) return false;
  const auto n = static_cast<std::size_t>(st.stoma_count);
  if (st.stoma_col.size() != n || st.stoma_row.size() != n || st.stoma_j.size() != n) return false;
  for (std::size_t i = 0; i < n; ++i) {
    if (st.stoma_col[i] < 0 || st.stoma_col[i] >= m.cols) return false;
    if (st.stoma_row[i] < 0 || st.stoma_row[i] >= m.rows) return false;
  }
  return true;
}

}  // namespace ombrisk
