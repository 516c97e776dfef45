// What the table adds for the other lists: start values as every run starts,
// the placement rows kept out of the fields set by name, the whole-number
// check, and a meaning for every row.
#include <gtest/gtest.h>

#include <limits>
#include <set>
#include <stdexcept>
#include <string>
#include <string_view>

#include "model/fields.h"

namespace ombrisk {
namespace {

const SettableField& row(std::string_view name) {
  for (const SettableField& f : model_fields())
    if (f.name == name) return f;
  throw std::out_of_range(std::string(name));
}

TEST(FieldTable, StartValuesAreThoseOfTheStartUpModel) {
  // The start-up rebuild sets the bounds, not the record's initial values.
  EXPECT_EQ(field_start_value(row("p_display_max")), 5.0);
  EXPECT_EQ(field_start_value(row("j_display_min")), 0.9955255179295146);
  EXPECT_EQ(field_start_text(row("j_display_max")), "0.9955255179295146");
  EXPECT_EQ(field_start_text(row("kepi")), "0.1");
  EXPECT_EQ(field_start_text(row("pminj")), "-10");
  EXPECT_EQ(field_start_text(row("border")), "1");
}

TEST(FieldTable, PlacementIsSetByItsOwnCommandsOnly) {
  const auto all = model_fields();
  const auto named = settable_fields();
  ASSERT_LT(named.size(), all.size());
  EXPECT_EQ(named.data(), all.data());
  for (const SettableField& f : named) EXPECT_NE(f.group, FieldGroup::placement) << f.name;
  for (const SettableField& f : all.subspan(named.size())) {
    EXPECT_EQ(f.group, FieldGroup::placement) << f.name;
    EXPECT_EQ(find_field(f.name), nullptr) << f.name;
    EXPECT_EQ(field_names().find(f.name), std::string::npos) << f.name;
  }
}

TEST(FieldTable, WholeNumbersAreCheckedAndPutAsInts) {
  const SettableField& border = row("border");
  ModelState m;
  EXPECT_EQ(set_field(m, border, 2.5), "not a whole number");
  EXPECT_EQ(set_field(m, border, std::numeric_limits<double>::quiet_NaN()), "not a whole number");
  EXPECT_EQ(set_field(m, border, 3e9), "border is out of range");
  EXPECT_EQ(m.border, 1);
  EXPECT_EQ(set_field(m, border, -2147483648.0), "");
  EXPECT_EQ(m.border, -2147483647 - 1);
}

TEST(FieldTable, EveryRowIsNamedOnceAndMeansSomething) {
  std::set<std::string_view> names;
  for (const SettableField& f : model_fields()) {
    EXPECT_TRUE(names.insert(f.name).second) << f.name;
    EXPECT_FALSE(f.meaning.empty()) << f.name;
    EXPECT_EQ(f.meaning.find('\n'), std::string_view::npos) << f.name;
    EXPECT_FALSE(field_allowed_text(f).empty()) << f.name;
  }
}

}  // namespace
}  // namespace ombrisk
