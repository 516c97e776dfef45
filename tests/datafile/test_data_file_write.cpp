// The writer: exact text of a saved model, and a save's bytes on every platform.
#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <limits>
#include <string>
#include <vector>

#include "datafile/data_file.h"
#include "saved_model.h"
#include "temp_dir.h"

namespace ombrisk {
namespace {

using testing::files_in;
using testing::lines_of;
using testing::read_file;
using testing::start_up;
using testing::TempDir;
using testing::write_file;

// With start_up's model (100 rows, 10 stomata) the text is 3 header lines, 10 stoma lines and 100
// grid rows, so the last row is lines[112].
TEST(DataFileWrite, HeaderStomaLinesAndCellsAreExact) {
  ModelState m = start_up();
  std::vector<std::string> lines = lines_of(format_data_file(m, ViewSize{}));
  ASSERT_EQ(lines.size(), 3u + 10u + 100u);
  EXPECT_EQ(lines[0], "800 800 100 100 0");
  EXPECT_EQ(lines[1], "1.0000e-01 1.0000e-02");
  EXPECT_EQ(lines[2], "10 1  1.00   1.0000   0.0100   1.0000 -10.0000   0.0000");
  EXPECT_EQ(lines[3], "10 20 0.995525518");  // stoma_flux(0) with the start values
  std::string zero_row;
  for (int c = 0; c < 100; ++c) zero_row += "  0.0000 ";
  EXPECT_EQ(lines[112], zero_row);

  // Each J is printed in a field 11 characters wide with nine decimals, so a sign-flipped NaN and
  // infinity come out right-aligned in that same width.
  m.stomata.stoma_j[0] = 0.5;
  m.stomata.stoma_j[1] = -std::numeric_limits<double>::quiet_NaN();
  m.stomata.stoma_j[2] = std::numeric_limits<double>::infinity();
  // These are cells at the edges of "%8.4f": one far wider than 8 characters, one that rounds to
  // -0.0000, and non-finite values.
  const double cells[] = {-1.5, 1e300, -0.00001, std::numeric_limits<double>::quiet_NaN(),
                          -std::numeric_limits<double>::infinity(), 123.45678};
  std::string expected_row;
  for (std::size_t c = 0; c < 100; ++c) {
    if (c < std::size(cells)) m.p_current[0][c] = cells[c];
    // 1e300 printed with "%8.4f" has about 300 digits before the point, so the buffer must be well
    // over 300 bytes.
    char text[400];
    std::snprintf(text, sizeof text, "%8.4f ", m.p_current[0][c]);
    expected_row += text;
  }
  lines = lines_of(format_data_file(m, ViewSize{}));
  EXPECT_EQ(lines[3], "10 20 0.500000000");
  EXPECT_EQ(lines[4], "10 60        -nan");
  EXPECT_EQ(lines[5], "20 40         inf");
  // Each cell is "%8.4f" and then a space, so -1.5 takes 8 characters plus the separator.
  EXPECT_EQ(lines[13].substr(0, 9), " -1.5000 ");
  EXPECT_EQ(lines[13], expected_row);
}
// The name already holds a CRLF text. After the save, the file holds only the formatted text, and
// no temporary file is left beside it.
TEST(DataFileWrite, SavedBytesAreTheFormattedTextWithLineFeedsOnly) {
  std::string file_name;
  TempDir dir;
  ModelState m = start_up(60, 50);
  m.p_current[3][7] = -1.25;
  file_name = dir.file("run.dat");
  write_file(file_name, "an older file\r\n");
  ASSERT_EQ(save_data_file(m, file_name, ViewSize{}), FileError::none);
  const std::string saved = read_file(file_name);
  EXPECT_EQ(saved, format_data_file(m, ViewSize{}));
  EXPECT_EQ(saved.find('\r'), std::string::npos);
  EXPECT_EQ(lines_of(saved).size(), 3u + 10u + 60u);
  EXPECT_EQ(files_in(dir.path()), 1u);
  // A missing folder, an empty name and a directory all fail, and the earlier save stays byte for
  // byte.
  for (const std::string& name : {dir.file("missing/run.dat"), std::string(), dir.path().string()}) {
    file_name = name;
    EXPECT_EQ(save_data_file(m, file_name, ViewSize{}), FileError::cannot_write) << name;
  }
  EXPECT_EQ(read_file(dir.file("run.dat")), saved);
  EXPECT_EQ(files_in(dir.path()), 1u);
}

// A loaded kepi and spacing of 7 must be overwritten, so 0.1 and 1.0 show that point decimals were
// parsed under the comma locale.
TEST(DataFileWrite, CommaDecimalLocaleStillWritesAndReadsPoints) {
  std::string file_name;
  ViewSize view;
  const char* found = nullptr;
  for (const char* name : {"de_DE.UTF-8", "de_DE.utf8", "fr_FR.UTF-8", "de_DE", "fr_FR"}) {
    if (std::setlocale(LC_ALL, name) != nullptr) {
      found = name;
      break;
    }
  }
  if (found == nullptr) GTEST_SKIP() << "no comma-decimal locale installed";
  char probe[16];
  std::snprintf(probe, sizeof probe, "%.1f", 1.5);
  TempDir dir;
  ModelState m = start_up();
  m.p_current[0][0] = -1.5;
  file_name = dir.file("locale.dat");
  const FileError saved = save_data_file(m, file_name, ViewSize{});
  ModelState loaded = start_up();
  loaded.params.kepi = 7;
  loaded.spacing = 7;
  const FileError load_error = load_data_file(loaded, file_name, view);
  // The "C" locale is restored before any expectation runs, so later tests and failure messages do
  // not format with commas.
  std::setlocale(LC_ALL, "C");

  // The probe proves the chosen locale really writes "1,5". Without a comma locale, the checks
  // that follow would prove nothing.
  EXPECT_EQ(std::string(probe), "1,5") << found;
  EXPECT_EQ(saved, FileError::none);
  const std::vector<std::string> lines = lines_of(read_file(file_name));
  EXPECT_EQ(lines[1], "1.0000e-01 1.0000e-02");
  EXPECT_EQ(lines[2], "10 1  1.00   1.0000   0.0100   1.0000 -10.0000   0.0000");
  EXPECT_EQ(lines[3], "10 20 0.995525518");
  EXPECT_EQ(lines[13].substr(0, 18), " -1.5000   0.0000 ");
  EXPECT_EQ(load_error, FileError::none);
  EXPECT_EQ(loaded.params.kepi, 0.1);
  EXPECT_EQ(loaded.spacing, 1.0);
}

}  // namespace
}  // namespace ombrisk
