// ombrisk-batch with a leaf that varies: a manifest's NAME.spread, NAME.map
// and stoma_values columns run as --spread, --map and --stoma-values do, the
// summary records them, and per-stoma values from a CSV are those of the
// same values in .npy files.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "datafile/npy_array.h"
#include "program_run.h"

namespace {

namespace fs = std::filesystem;

// The stream is opened in binary mode, so the text's bytes reach the file unchanged, with no
// newline translation. The temporary ofstream is closed at the end of the statement, so the file
// is complete before the program under test reads it.
void write_text(const fs::path& file, const std::string& text) {
  std::ofstream(file, std::ios::binary) << text;
}

// The file is the header from npy_array_header for little-endian 8-byte floats ("<f8") and the
// given shape, followed by the doubles' raw bytes, values.size() * 8 of them. The shape's product
// must match the count, as {50, 50} does with the 2500 values of the vein map.
void write_npy(const fs::path& file, const std::vector<std::size_t>& shape,
               const std::vector<double>& values) {
  std::string bytes = ombrisk::npy_array_header("<f8", shape);
  bytes.append(reinterpret_cast<const char*>(values.data()), values.size() * sizeof(double));
  write_text(file, bytes);
}

// The summary's one row by column.
std::map<std::string, std::string> summary_row(const fs::path& file) {
  // Exactly two lines are expected: the header and one data row. Any other count records a failure
  // and returns an empty map, so later lookups read "". Cells are split at every comma and quoting
  // is not handled. Because cells starts with one empty string, "a,,b" gives three cells and an
  // empty line gives one.
  const std::vector<std::string> lines = read_lines(file);
  EXPECT_EQ(lines.size(), 2u);
  std::map<std::string, std::string> row;
  if (lines.size() != 2) return row;
  const auto split = [](const std::string& line) {
    std::vector<std::string> cells(1);
    for (const char c : line) {
      if (c == ',') {
        cells.emplace_back();
      } else {
        cells.back().push_back(c);
      }
    }
    return cells;
  };
  const std::vector<std::string> header = split(lines[0]), cells = split(lines[1]);
  // Header and row are paired by position. Any cells past the shorter of the two are dropped after
  // this check has failed.
  EXPECT_EQ(header.size(), cells.size());
  for (std::size_t i = 0; i < header.size() && i < cells.size(); ++i) row[header[i]] = cells[i];
  return row;
}

// 20 stomata's Jo, a and Jmax, and a 50 x 50 kin map with a vein.
struct LeafFiles {
  // Jo runs from 0.01 to 0.029 in steps of 0.001, and a runs from 0.5 to 1.45. std::to_string
  // writes six decimals, so each CSV cell can differ from the double it came from. The vectors are
  // therefore re-read from that text, so both files carry the same values.
  explicit LeafFiles(const TempDir& dir) {
    std::string csv = "Jo,a\n";
    std::vector<double> jo, a;
    for (int i = 0; i < 20; ++i) {
      jo.push_back(0.01 + 0.001 * i);
      a.push_back(0.5 + 0.05 * i);
      csv += std::to_string(jo.back()) + "," + std::to_string(a.back()) + "\n";
    }
    write_text(dir.path() / "values.csv", csv);
    // The values as the CSV's text gives them.
    for (double& v : jo) v = std::stod(std::to_string(v));
    for (double& v : a) v = std::stod(std::to_string(v));
    write_npy(dir.path() / "jo.npy", {20}, jo);
    write_npy(dir.path() / "a.npy", {20}, a);
    // The 2500 cells are a 50 x 50 map in row-major order, filled with 0.005. Index r * 50 + 25 is
    // column 25 of row r, so one full column is raised to 0.05.
    std::vector<double> kin(2500, 0.005);
    for (int r = 0; r < 50; ++r) kin[r * 50 + 25] = 0.05;
    write_npy(dir.path() / "vein.npy", {50, 50}, kin);
  }
};

TEST(VariedLeaf, ManifestColumnsRunAsTheCommandLineAndTheSummaryRecordsThem) {
  TempDir dir;
  LeafFiles files(dir);
  write_text(dir.path() / "m.csv",
             "seed,size,stomata,Jmax,j_noise_sd,noise_seed,Jmax.spread,kin.map,stoma_values\n"
             "9,50,20,2,0.01,4,lognormal:2:0.3:7,vein.npy,values.csv\n");
  const ProgramResult m = run_batch(dir.path(), {"--manifest", "m.csv", "--row", "1", "--steps",
                                                 "30", "--save-state", "m.npz", "--summary",
                                                 "m_summary.csv"});
  ASSERT_EQ(m.status, 0) << m.err;
  // Given in another order: the variations after the fields all the same.
  const ProgramResult c = run_batch(
      dir.path(), {"--seed", "9", "--size", "50", "--stomata", "20", "--spread",
                   "Jmax=lognormal:2:0.3:7", "--map", "kin=vein.npy", "--stoma-values",
                   "values.csv", "--set", "j_noise_sd=0.01", "--set", "noise_seed=4", "--set",
                   "Jmax=2", "--spread", "Jmax=lognormal:2:0.3:7", "--steps", "30",
                   "--save-state", "c.npz", "--summary", "c_summary.csv"});
  // The first --spread Jmax is undone by the --set Jmax=2 that follows it, as the reset case below
  // shows. Only the second --spread, given after the field, stays in force, so this run should
  // match the manifest row.
  ASSERT_EQ(c.status, 0) << c.err;
  const std::string state = read_file(dir.path() / "m.npz");
  // The state must be non-empty, so the comparison cannot pass on two empty reads. Comparing with
  // == inside EXPECT_TRUE reports only false on a mismatch, not both archives' bytes.
  ASSERT_FALSE(state.empty());
  EXPECT_TRUE(state == read_file(dir.path() / "c.npz"));

  auto mr = summary_row(dir.path() / "m_summary.csv");
  auto cr = summary_row(dir.path() / "c_summary.csv");
  EXPECT_EQ(mr["Jmax.spread"], "lognormal:2:0.3:7");
  EXPECT_EQ(mr["kin.map"], "vein.npy");
  EXPECT_EQ(mr["stoma_values"], "values.csv");
  // operator[] inserts an empty cell for a missing column. This check alone would therefore pass
  // without any Jo.spread column, but the comparison below then needs cr to hold it too, empty.
  EXPECT_EQ(mr["Jo.spread"], "");
  // manifest_row is the one column the two runs may differ in, so it is removed from both maps
  // before they are compared whole.
  mr.erase("manifest_row");
  cr.erase("manifest_row");
  EXPECT_EQ(mr, cr);

  // A field set after its spread has one value again: no spread recorded.
  const ProgramResult reset = run_batch(
      dir.path(), {"--size", "50", "--stomata", "20", "--spread", "Jmax=normal:1:0.1",
                   "--set", "Jmax=1", "--steps", "2", "--summary", "reset.csv"});
  ASSERT_EQ(reset.status, 0) << reset.err;
  EXPECT_EQ(summary_row(dir.path() / "reset.csv")["Jmax.spread"], "");
}

// One CSV with Jo and a columns is compared against one .npy file per parameter, given as
// NAME=file.
TEST(VariedLeaf, ValuesFromACsvAreThoseOfTheSameValuesInNpyFiles) {
  TempDir dir;
  LeafFiles files(dir);
  const std::vector<std::string> start = {"--seed", "3", "--size", "50", "--stomata", "20"};
  auto csv = start, npy = start;
  for (const char* a : {"--stoma-values", "values.csv", "--steps", "20", "--save-state", "csv.npz"})
    csv.push_back(a);
  for (const char* a : {"--stoma-values", "Jo=jo.npy", "--stoma-values", "a=a.npy", "--steps",
                        "20", "--save-state", "npy.npz"})
    npy.push_back(a);
  const ProgramResult from_csv = run_batch(dir.path(), csv);
  ASSERT_EQ(from_csv.status, 0) << from_csv.err;
  const ProgramResult from_npy = run_batch(dir.path(), npy);
  ASSERT_EQ(from_npy.status, 0) << from_npy.err;
  const std::string state = read_file(dir.path() / "csv.npz");
  // The archive must hold a per-stoma Jo array. Without this check, two states that both lacked
  // the values would still compare equal.
  EXPECT_NE(state.find("stoma_Jo.npy"), std::string::npos);
  EXPECT_TRUE(state == read_file(dir.path() / "npy.npz"));
}

// Each case writes a file for one refusal. nineteen.csv has 19 data rows for 20 stomata.
// negative.csv has a = -0.5 at index 7. text.csv has "one" on data row 4 (i = 3, counted from 1).
// kepi.csv names a column that may not vary by stoma, and twice.csv repeats Jo. The .npy cases
// give the 2-D vein map as a 1-D array, and a file that does not exist.
TEST(VariedLeaf, BadValueFilesStopTheRunWithTheirReason) {
  TempDir dir;
  LeafFiles files(dir);
  std::string nineteen = "Jmax\n", negative = "Jmax,a\n", text = "Jmax\n";
  for (int i = 0; i < 20; ++i) {
    if (i < 19) nineteen += "1\n";
    negative += i == 7 ? "1,-0.5\n" : "1,1\n";
    text += i == 3 ? "one\n" : "1\n";
  }
  write_text(dir.path() / "nineteen.csv", nineteen);
  write_text(dir.path() / "negative.csv", negative);
  write_text(dir.path() / "text.csv", text);
  write_text(dir.path() / "kepi.csv", "kepi\n1\n");
  write_text(dir.path() / "twice.csv", "Jo,Jo\n1,1\n");
  const struct {
    std::string value;
    std::string words;
  } cases[] = {
      {"nineteen.csv", "Jmax has 19 values for 20 stomata"},
      {"negative.csv", "a[7] must be above 0"},
      {"text.csv", "text.csv, row 4, column Jmax: not a number"},
      {"kepi.csv", "column kepi is not a parameter that may vary by stoma"},
      {"twice.csv", "column Jo is given twice"},
      {"missing.csv", "Cannot read file missing.csv"},
      {"Jo=vein.npy", "vein.npy is not a 1-D float64 .npy file"},
      {"Jo=jo.npy.missing", "cannot read jo.npy.missing"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.value);
    const ProgramResult r = run_batch(dir.path(), {"--size", "50", "--stomata", "20",
                                                   "--stoma-values", c.value, "--steps", "5",
                                                   "--save", "after.dat"});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find(c.words), std::string::npos) << r.err;
    // Each refusal must exit with status 1 and give its reason. It must also stop before any step
    // runs, so after.dat is never written.
    EXPECT_FALSE(fs::exists(dir.path() / "after.dat"));  // nothing after the refusal ran
  }
}

}  // namespace
