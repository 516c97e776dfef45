// The table's "in the data file" column against the data file itself: every
// field set to a value of its own, saved, loaded into a fresh model; exactly
// the fields the table marks come back.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "datafile/data_file.h"
#include "model/fields.h"
#include "temp_dir.h"

namespace ombrisk {
namespace {

FileError save_to(const ModelState& m, const std::string& path) {
  return save_data_file(m, path, ViewSize{});
}
FileError load_from(ModelState& m, const std::string& path) {
  ViewSize view;
  return load_data_file(m, path, view);
}

// A value the field does not start with, on a grid of quarters so that the
// file's rounding (four decimals, two for spacing) keeps it, and different
// for every field, so that two fields swapped in the file show.
double own_value(const SettableField& f, int index) {
  const double start = field_start_value(f);
  switch (f.kind) {
    case FieldKind::flag:
      return 1.0 - start;
    case FieldKind::whole:
      return start + 3 + index;
    case FieldKind::real:
    case FieldKind::spread:
      break;
  }
  return start + 0.5 + 0.25 * index;
}

TEST(FieldsInDataFile, ExactlyTheMarkedFieldsTravel) {
  testing::TempDir dir;
  ModelState saved;
  start_up_model(saved);
  int index = 0;
  for (const SettableField& f : model_fields()) f.put(saved, own_value(f, index++));
  ASSERT_EQ(save_to(saved, dir.file("fields.dat")), FileError::none);

  ModelState loaded;
  start_up_model(loaded);
  ASSERT_EQ(load_from(loaded, dir.file("fields.dat")), FileError::none);
  int carried = 0;
  for (const SettableField& f : model_fields()) {
    const bool travelled = std::fabs(f.get(loaded) - f.get(saved)) < 0.01;
    EXPECT_EQ(travelled, f.in_data_file)
        << f.name << ": saved " << f.get(saved) << ", loaded " << f.get(loaded);
    carried += f.in_data_file;
  }
  EXPECT_GT(carried, 0);
}

}  // namespace
}  // namespace ombrisk
