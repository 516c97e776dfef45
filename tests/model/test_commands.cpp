// The command sequences that every front-end performs, and the table of
// settable fields.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <set>
#include <string>

#include "model/commands.h"
#include "model/fields.h"
#include "model/run_steps.h"
#include "model/time_step.h"

namespace {

using namespace ombrisk;

// Returns a start-up model and seeds the caller's generator, so two calls with one seed give
// models whose later random draws match one for one, which the placement comparison below depends
// on.
ModelState started(std::uint32_t seed, Random& random) {
  ModelState m;
  start_up_model(m);
  seed_random(random, seed);
  return m;
}

TEST(ModelCommands, CountLimitFollowsTheChosenSizeOrTheLatticeItself) {
  Random random;
  ModelState m = started(5, random);
  // On the 50 lattice the limit is 50 times 50, that is 2500, which the refusal test below uses as
  // its edge.
  resize_to_dimension(m, random, 50);
  EXPECT_EQ(stoma_count_limit(m), 2500);
  resize_to_dimension(m, random, 200);
  EXPECT_EQ(stoma_count_limit(m), 20000);  // 40000 cells, the table's maximum first
  // A file's lattice of 100 columns and fewer rows: the chosen size's cells.
  m.rows = 30;
  // The expected 10000 is 100 times 100: neither the 3000 cells actually present nor the 20000 set
  // by the earlier resize to 200.
  m.cols = 100;
  EXPECT_EQ(stoma_count_limit(m), 10000);
  // A lattice of no listed size: its own cells.
  m.rows = 30;
  // At 30 by 40 the expected limit is simply 30 times 40, that is 1200.
  m.cols = 40;
  EXPECT_EQ(stoma_count_limit(m), 1200);
}

TEST(ModelCommands, RefusedNewStomataChangeNothing) {
  Random random;
  ModelState m = started(7, random);
  resize_to_dimension(m, random, 50);
  // The table and the generator are copied before the refusals, so the test can show that neither
  // is touched.
  const StomaTable before = m.stomata;
  Random random_before = random;
  // 2501 is one past the 2500 limit of the 50 lattice.
  EXPECT_EQ(place_new_stomata(m, random, 2501).refusal, StomataRefusal::too_many);
  EXPECT_EQ(place_new_stomata(m, random, -1).refusal, StomataRefusal::negative_count);
  EXPECT_EQ(m.stomata.stoma_count, before.stoma_count);
  EXPECT_EQ(m.stomata.stoma_col, before.stoma_col);
  // Equal next draws from both generators show that the refused calls used no random numbers.
  EXPECT_EQ(next_random(random), next_random(random_before));
  EXPECT_STREQ(refusal_text(StomataRefusal::too_many), "Too many stomata!!");
  EXPECT_STREQ(refusal_text(StomataRefusal::negative_count), "Illegal number of stomata!!");
  // A call that was not refused has no message, so its text is null rather than an empty string.
  EXPECT_EQ(refusal_text(StomataRefusal::none), nullptr);
}

TEST(ModelCommands, NewStomataArePlacedAsThePlacementPlacesThem) {
  Random random;
  ModelState m = started(11, random);
  Random direct_random;
  ModelState direct = started(11, direct_random);

  // Border and spacing are set alike on both models, so both placements work under the same
  // constraints.
  m.border = direct.border = 3;
  m.spacing = direct.spacing = 2.5;
  const StomataOutcome out = place_new_stomata(m, random, 150);
  // The direct sequence sets the count, allocates the table and then randomizes; place_new_stomata
  // is expected to give the same outcome and the same positions.
  direct.stomata.stoma_count = 150;
  allocate_stoma_table(direct);
  const PlacementOutcome expected = randomize_stomata(direct, direct_random);

  EXPECT_EQ(out.refusal, StomataRefusal::none);
  EXPECT_EQ(out.placement.status, expected.status);
  EXPECT_EQ(out.placement.placed, 150);
  EXPECT_EQ(m.stomata.stoma_col, direct.stomata.stoma_col);
  EXPECT_EQ(m.stomata.stoma_row, direct.stomata.stoma_row);
}

TEST(ModelCommands, ResizeBuildsTheChosenLatticeWithTenStomataAtStepZero) {
  Random random;
  ModelState m = started(3, random);
  // Running five steps first moves the step away from 0, so the reset to step zero is visible.
  run_steps(m, 5);
  const ResizeOutcome out = resize_to_dimension(m, random, 200);
  EXPECT_TRUE(out.resized);
  EXPECT_EQ(out.placement.status, PlacementStatus::complete);
  EXPECT_EQ(m.rows, 200);
  EXPECT_EQ(m.cols, 200);
  EXPECT_EQ(m.step, 0);
  EXPECT_EQ(m.stomata.stoma_count, 10);
  EXPECT_TRUE(stomata_inside_lattice(m));
  // 200 by 200 gives 40000 cells.
  ASSERT_EQ(m.p_current.values.size(), 40000u);

  // A side that is not one of the sizes leaves the lattice alone.
  EXPECT_FALSE(resize_to_dimension(m, random, 4711).resized);
  EXPECT_EQ(m.rows, 200);
}

TEST(ModelCommands, ABorderThatDoesNotFitIsReportedAndLeavesStomataInside) {
  Random random;
  ModelState m = started(3, random);
  // A border of 500 cannot fit a 50 lattice; the status must report this while the stomata stay
  // inside the lattice.
  m.border = 500;
  const ResizeOutcome out = resize_to_dimension(m, random, 50);
  EXPECT_EQ(out.placement.status, PlacementStatus::border_invalid);
  EXPECT_STREQ(placement_text(out.placement.status), "Illegal border for this lattice!!");
  EXPECT_TRUE(stomata_inside_lattice(m));
}

TEST(ModelCommands, RestartReturnsToStepZeroWithEveryPZeroAndKeepsTheStomata) {
  Random random;
  ModelState m = started(3, random);
  run_steps(m, 20);
  // The columns are captured before the restart so the test can show that the stomata are kept.
  const auto cols = m.stomata.stoma_col;
  restart_lattice(m);
  EXPECT_EQ(m.step, 0);
  for (double p : m.p_current.values) ASSERT_EQ(p, 0.0);
  EXPECT_EQ(m.stomata.stoma_col, cols);
}

TEST(ModelFields, EveryFieldSetsItsOwnSlotAndNoOther) {
  std::set<std::string_view> names;
  for (const SettableField& f : settable_fields()) {
    EXPECT_TRUE(names.insert(f.name).second) << f.name;
    EXPECT_EQ(find_field(f.name), &f);
    ModelState m;
    // Each kind gets a value that differs from its default: a flag is flipped, a whole number
    // moves by 3 so it stays whole, and any other value moves by 0.375.
    const double value = f.kind == FieldKind::flag    ? 1.0 - f.get(m)
                         : f.kind == FieldKind::whole ? f.get(m) + 3.0
                                                      : f.get(m) + 0.375;
    EXPECT_EQ(set_field(m, f, value), "") << f.name;
    EXPECT_EQ(f.get(m), value) << f.name;
    // A fresh default model is the reference that shows no other field moved.
    const ModelState fresh;
    for (const SettableField& other : settable_fields()) {
      if (&other == &f) continue;
      EXPECT_EQ(other.get(m), other.get(fresh)) << f.name << " moved " << other.name;
    }
  }
  // Lookup is case-sensitive: "kepi" exists (see below), but "Kepi" does not.
  EXPECT_EQ(find_field("Kepi"), nullptr);
  EXPECT_EQ(find_field(""), nullptr);
  EXPECT_NE(field_names().find("offset_from_mean"), std::string::npos);
}

TEST(ModelFields, RefusedValuesLeaveTheModelAsItWas) {
  const SettableField& kepi = *find_field("kepi");
  const SettableField& offset = *find_field("offset_from_mean");
  ModelState m;
  for (double bad : {std::numeric_limits<double>::quiet_NaN(),
                     std::numeric_limits<double>::infinity(),
                     -std::numeric_limits<double>::infinity()}) {
    EXPECT_EQ(set_field(m, kepi, bad), "not a number");
    // Each refusal must leave kepi at its default of 0.1.
    EXPECT_EQ(m.params.kepi, 0.1);
  }
  // offset_from_mean accepts only 0 or 1, so a fraction, 2, a negative value and NaN all get the
  // same message.
  for (double bad : {0.5, 2.0, -1.0, std::numeric_limits<double>::quiet_NaN()}) {
    EXPECT_EQ(set_field(m, offset, bad), "offset_from_mean must be 0 or 1");
    EXPECT_EQ(m.params.offset_from_mean, 0);
  }
}

}  // namespace

namespace {

using namespace ombrisk;

TEST(ModelCommands, StomaPositionsAreTakenWholeOrNotAtAll) {
  ModelState m;
  start_up_model(m);
  const StomaTable before = m.stomata;
  // Checked after each refused call: the count and both position arrays must match the start-up
  // table.
  auto unchanged = [&] {
    EXPECT_EQ(m.stomata.stoma_count, before.stoma_count);
    EXPECT_EQ(m.stomata.stoma_col, before.stoma_col);
    EXPECT_EQ(m.stomata.stoma_row, before.stoma_row);
  };
  const std::vector<int> three{1, 2, 3};
  const std::vector<int> two{1, 2};
  EXPECT_NE(set_stoma_positions(m, three, two).find("differ in length"), std::string::npos);
  unchanged();
  const std::vector<int> off{5, 100, 7};  // column 100 is one past the last
  // The message starts with the general refusal and names the offending index, here stoma 1 at
  // column 100.
  const std::string error = set_stoma_positions(m, off, three);
  EXPECT_EQ(error.rfind("Illegal location for stomata!!", 0), 0u) << error;
  EXPECT_NE(error.find("stoma 1"), std::string::npos) << error;
  unchanged();
  const std::vector<int> negative_row{1, 2, -1};
  EXPECT_FALSE(set_stoma_positions(m, three, negative_row).empty());
  unchanged();
  // Every position here is valid, so the refusal can come only from the count check.
  const std::vector<int> many(20001, 0);
  EXPECT_EQ(set_stoma_positions(m, many, many).rfind("Too many stomata!!", 0), 0u);
  unchanged();

  // Both corners and a middle cell are accepted.
  const std::vector<int> cols{0, 99, 42};
  const std::vector<int> rows{99, 0, 42};
  EXPECT_EQ(set_stoma_positions(m, cols, rows), "");
  EXPECT_EQ(m.stomata.stoma_count, 3);
  EXPECT_EQ(m.stomata.stoma_col, cols);
  EXPECT_EQ(m.stomata.stoma_row, rows);
  // The J array is resized to the new count along with the positions.
  EXPECT_EQ(m.stomata.stoma_j.size(), 3u);
  EXPECT_TRUE(stomata_inside_lattice(m));
}

}  // namespace
