// Start values, the rebuild of the lattice and the stoma flux.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "model/model_state.h"

namespace {

using namespace ombrisk;

TEST(ModelState, StartUpValues) {
  ModelState m;
  // The display bound is changed here as well, so the expected 5.0 below shows that start-up
  // resets the display range too.
  m.rows = 7;  // start-up must not keep anything from before
  m.display.p_display_max = 123.0;
  start_up_model(m);
  EXPECT_EQ(m.rows, 100);
  EXPECT_EQ(m.cols, 100);
  // cell_count is rows times cols: 100 × 100 = 10000.
  EXPECT_EQ(m.cell_count, 10000);
  ASSERT_EQ(m.p_current.values.size(), 10000u);
  ASSERT_EQ(m.p_next.values.size(), 10000u);
  for (double v : m.p_current.values) ASSERT_EQ(v, 0.0);
  EXPECT_EQ(m.step, 0);
  EXPECT_EQ(m.mean_p, 0.0);
  EXPECT_EQ(m.display.p_display_min, -5.0);
  EXPECT_EQ(m.display.p_display_max, 5.0);
  // Both J bounds equal the flux at p = 0 under the default parameters, the value every stoma
  // starts with.
  EXPECT_EQ(m.display.j_display_min, 0.9955255179295146);
  EXPECT_EQ(m.display.j_display_max, 0.9955255179295146);
  EXPECT_EQ(m.params.kepi, 0.1);
  EXPECT_EQ(m.params.kin, 0.01);
  EXPECT_EQ(m.params.Jmax, 1.0);
  EXPECT_EQ(m.params.Jo, 0.01);
  EXPECT_EQ(m.params.a, 1.0);
  EXPECT_EQ(m.params.pminj, -10.0);
  EXPECT_EQ(m.params.leaf_p, 0.0);
  EXPECT_EQ(m.params.offset_from_mean, 0);
  EXPECT_EQ(m.spacing, 1.0);
  EXPECT_EQ(m.border, 1);
  ASSERT_EQ(m.stomata.stoma_count, 10);
  // Checked before the loop so that every stoma's row and column is known to lie inside the 100 ×
  // 100 lattice.
  ASSERT_TRUE(stomata_inside_lattice(m));
  for (int i = 0; i < 10; ++i) {
    EXPECT_EQ(m.stomata.stoma_col[i], kStartupStomaCol[i]);
    EXPECT_EQ(m.stomata.stoma_row[i], kStartupStomaRow[i]);
    EXPECT_EQ(m.stomata.stoma_j[i], 0.9955255179295146);
  }
}

TEST(ModelState, StomaFlux) {
  ModelParameters p;
  EXPECT_EQ(stoma_flux(p, 0.0), 0.9955255179295146);
  // At p = pminj the flux is Jo. Far above, it tends to Jmax, and far below it is exactly 0.
  EXPECT_DOUBLE_EQ(stoma_flux(p, p.pminj), p.Jo);
  EXPECT_NEAR(stoma_flux(p, 1000.0), p.Jmax, 1e-15);
  EXPECT_EQ(stoma_flux(p, -1000.0), 0.0);
  // With Jmax equal to Jo, the flux is flat at that value for each p tried, from -30 to 700.
  p.Jmax = p.Jo = 0.25;
  for (double x : {-30.0, -10.0, 0.0, 5.0, 700.0}) EXPECT_DOUBLE_EQ(stoma_flux(p, x), 0.25) << x;
}

TEST(ModelState, ResetRebuildsWhateverTheAutoFlags) {
  ModelState m;
  m.rows = 60;
  m.cols = 100;
  m.stomata.stoma_count = 3;
  allocate_stoma_table(m);
  m.stomata.stoma_col = {0, 99, 50};
  m.stomata.stoma_row = {0, 59, 30};
  m.display.auto_p_range = 0;
  m.display.auto_j_range = 0;
  m.display.p_display_min = 1.0;
  m.display.j_display_max = 9.0;
  m.step = 12;
  m.mean_p = 4.0;
  // The auto flags are off, yet reset still rebuilds for 60 × 100 = 6000 cells, sets p back to
  // -5..5 and sets J to the start flux.
  reset_lattice(m);
  EXPECT_EQ(m.cell_count, 6000);
  EXPECT_EQ(m.p_current.values.size(), 6000u);
  EXPECT_EQ(m.p_next.values.size(), 6000u);
  EXPECT_EQ(m.step, 0);
  EXPECT_EQ(m.mean_p, 0.0);
  EXPECT_EQ(m.display.p_display_min, -5.0);
  EXPECT_EQ(m.display.p_display_max, 5.0);
  // Derived from the parameters, because after reset every stoma_j and both J bounds equal the
  // flux at p = 0.
  const double j0 = stoma_flux(m.params, 0.0);
  EXPECT_EQ(m.display.j_display_min, j0);
  EXPECT_EQ(m.display.j_display_max, j0);
  for (double j : m.stomata.stoma_j) EXPECT_EQ(j, j0);
}

TEST(ModelState, ResetWithoutStomataLeavesTheEmptyJRange) {
  ModelState m;
  m.stomata.stoma_count = 0;
  allocate_stoma_table(m);
  reset_lattice(m);
  // With no stomata, the J range stays empty, with min above max: max 0 and min kFloatMaxAsDouble.
  EXPECT_EQ(m.display.j_display_max, 0.0);
  EXPECT_EQ(m.display.j_display_min, kFloatMaxAsDouble);
}

TEST(ModelState, FreeLatticeReleasesBothGrids) {
  ModelState m;
  start_up_model(m);
  free_lattice(m);
  EXPECT_TRUE(m.p_current.empty());
  EXPECT_TRUE(m.p_next.empty());
}

TEST(ModelState, StomataInsideLattice) {
  ModelState m;
  start_up_model(m);
  EXPECT_TRUE(stomata_inside_lattice(m));
  // Column 100 is one past the last column of a 100-wide lattice, and row -1 is before the first
  // row.
  m.stomata.stoma_col[3] = 100;
  EXPECT_FALSE(stomata_inside_lattice(m));
  m.stomata.stoma_col[3] = 99;
  m.stomata.stoma_row[3] = -1;
  EXPECT_FALSE(stomata_inside_lattice(m));
  m.stomata.stoma_row[3] = 0;
  EXPECT_TRUE(stomata_inside_lattice(m));
  // A count above the table's 10 entries is rejected too.
  m.stomata.stoma_count = 11;
  EXPECT_FALSE(stomata_inside_lattice(m));
}

}  // namespace
