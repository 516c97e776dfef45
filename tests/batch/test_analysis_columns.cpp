// ombrisk-batch's --analysis: its options read and refused, and the columns
// it adds to the trace and the summary held against the measures taken
// directly on the model the run leaves and on the trace's own totals.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "analysis/distance_profile.h"
#include "analysis/model_measures.h"
#include "analysis/patches.h"
#include "analysis/time_series.h"
#include "batch/batch_run.h"
#include "batch/command_line.h"
#include "batch/summary.h"
#include "model/commands.h"
#include "model/random.h"
#include "tests/datafile/temp_dir.h"

namespace {

using namespace ombrisk;
using namespace ombrisk::batch;

// Splits on commas only, with no quoting; "a,,b" keeps its empty middle cell, but a line ending in
// a comma gives no empty last cell, so "a,b," has two cells and an empty line none.
std::vector<std::string> split(const std::string& line) {
  std::vector<std::string> cells;
  std::stringstream s(line);
  for (std::string cell; std::getline(s, cell, ',');) cells.push_back(cell);
  return cells;
}

// Each measure named in the list turns on its own flag, and the other options set the distance,
// threshold and side that the measures use.
TEST(AnalysisOptions, AreReadAndBadOnesRefused) {
  ParseResult r = parse_command_line({"--analysis", "patches,correlation", "--cluster-distance",
                                      "4", "--patch-p", "-3.5", "--patch-side", "below",
                                      "--steps", "1"});
  ASSERT_EQ(r.error, "");
  const AnalysisSettings& a = r.line.analysis;
  // Only the two measures named are on; clusters and oscillation stay off.
  EXPECT_TRUE(a.patches && a.correlation && !a.clusters && !a.oscillation);
  EXPECT_EQ(a.cluster_distance, 4);
  // -3.5 is exactly representable, so the parsed value can be compared with ==.
  EXPECT_EQ(a.patch_p, -3.5);
  EXPECT_EQ(a.patch_side, analysis::Side::below);
  // "all" turns on every measure, the last of them oscillation included.
  EXPECT_TRUE(parse_command_line({"--analysis", "all", "--steps", "1"}).line.analysis.oscillation);

  // "patches," is refused with an empty name quoted, so the parser keeps a trailing empty item
  // rather than dropping it.
  const std::pair<std::vector<std::string>, std::string> bad[] = {
      {{"--analysis", "patches,sizes"}, "--analysis patches,sizes: unknown measure 'sizes'"},
      {{"--analysis", "patches,"}, "--analysis patches,: unknown measure ''"},
      {{"--cluster-distance", "-1"}, "--cluster-distance -1: must be from 0 to 100000"},
      {{"--cluster-distance", "2x"}, "--cluster-distance 2x: not a whole number"},
      {{"--correlation-distance", "0"}, "--correlation-distance 0: must be from 1"},
      {{"--patch-side", "left"}, "--patch-side left: above or below"},
      {{"--patch-p", "nan"}, "--patch-p nan: not a number"},
  };
  // Each bad line gets "--steps 1" appended, so the line is otherwise whole and the error can only
  // come from the option under test.
  for (const auto& [args, message] : bad) {
    std::vector<std::string> line = args;
    line.push_back("--steps");
    line.push_back("1");
    const std::string error = parse_command_line(line).error;
    // The expected text is searched for, not compared whole, since the error may carry more around
    // it.
    EXPECT_NE(error.find(message), std::string::npos) << error;
  }
}

// A run whose stomata open and shut in places: the trace's last line and
// the summary row against the library's measures of the final model.
TEST(AnalysisColumns, TraceAndSummaryHoldTheMeasuresOfTheModel) {
  ombrisk::testing::TempDir dir;
  const std::string trace = dir.file("trace.csv");
  // The line is parsed, but its actions then run in this process, so the final model is at hand to
  // measure. With --every 20 and 600 steps the trace gets 600 / 20 = 30 lines.
  ParseResult parsed = parse_command_line(
      {"--analysis", "all", "--cluster-distance", "3", "--size", "50", "--spacing", "1.5",
       "--stomata", "400", "--set", "pminj=-4", "--set", "a=3", "--every", "20", "--trace",
       trace, "--steps", "600"});
  ASSERT_EQ(parsed.error, "");
  ModelState m;
  Random random;
  start_model(m, random, 11);
  std::ostringstream out, err;
  RunOutput output{out, err};
  // The trace and the summary carry analysis columns only when the settings are copied into the
  // output.
  output.analysis = parsed.line.analysis;
  RunFacts facts;
  // The facts filled in here are what summary_row reads later.
  ASSERT_EQ(run_actions(m, random, parsed.line.actions, output, &facts), 0) << err.str();

  std::stringstream lines(ombrisk::testing::read_file(trace));
  std::string header, line, last;
  std::getline(lines, header);
  std::vector<double> total_j;
  const std::vector<std::string> names = split(header);
  // Finds a header column by name; when the name is missing it records a failure and returns 0, so
  // the test reads column 0 instead of going out of range.
  const auto column = [&](const std::string& name) {
    for (std::size_t i = 0; i < names.size(); ++i)
      if (names[i] == name) return i;
    ADD_FAILURE() << "no column " << name;
    return std::size_t{0};
  };
  // The total J of every line is kept for the oscillation, and the last line for the lattice
  // columns. The model after the run is the model of that line, because 600 is a multiple of 20.
  while (std::getline(lines, line)) {
    last = line;
    total_j.push_back(std::strtod(split(line)[column("total_j")].c_str(), nullptr));
  }
  // 600 steps sampled every 20 steps give 30 samples.
  ASSERT_EQ(total_j.size(), 30u);
  const std::vector<std::string> cells = split(last);
  ASSERT_EQ(cells.size(), names.size());

  // Half of Jmax is the J above which a stoma counts as open for the clustering below.
  const double open_j = m.params.Jmax / 2;
  double sum = 0.0;
  for (double v : m.p_current.values) sum += v;
  // With no --patch-p, the patch threshold is the mean lattice p. It is compared with ==, so the
  // column must read back as the very double this sum gives.
  const double patch_p = sum / static_cast<double>(m.p_current.values.size());
  EXPECT_EQ(std::strtod(cells[column("patch_p")].c_str(), nullptr), patch_p);
  // Patches are labelled above that mean, and at least two must exist for the counts to test
  // anything.
  const analysis::Labelling patches = analysis::label_patches(
      m.p_current.values.data(), m.rows, m.cols, patch_p, analysis::Side::above);
  const analysis::PatchSummary ps = analysis::summarize(patches.sizes);
  EXPECT_GT(ps.count, 1) << "the run should leave more than one patch";
  EXPECT_EQ(cells[column("patch_count")], std::to_string(ps.count));
  EXPECT_EQ(cells[column("patch_largest")], std::to_string(ps.largest));
  // A distance of 3 matches the --cluster-distance given on the line.
  const analysis::Labelling clusters = analysis::cluster_open_stomata(
      m.stomata.stoma_row.data(), m.stomata.stoma_col.data(), m.stomata.stoma_j.data(),
      m.stomata.stoma_count, open_j, 3);
  EXPECT_EQ(cells[column("cluster_count")], std::to_string(clusters.sizes.size()));
  // The correlation length of the lattice p's profile out to 12 is what the p_correlation_length
  // column must hold.
  const double length = analysis::correlation_length(
      analysis::field_profile(m.p_current.values.data(), m.rows, m.cols, 12).correlation);
  EXPECT_EQ(std::strtod(cells[column("p_correlation_length")].c_str(), nullptr), length);

  // The summary: the same lattice columns, and the oscillation of the
  // trace's total J.
  RunRecord record;
  // The record is built by hand from the run's facts and settings, so summary_header and
  // summary_row are tested without the program.
  record.facts = facts;
  record.analysis = parsed.line.analysis;
  // Header and row each end in a newline, which is cut off before splitting.
  const std::string header_text = summary_header({}, record.analysis);
  const std::vector<std::string> sh = split(header_text.substr(0, header_text.size() - 1));
  const std::string row_text = summary_row(m, record);
  const std::vector<std::string> row = split(row_text.substr(0, row_text.size() - 1));
  ASSERT_EQ(row.size(), sh.size());
  // Looks up a cell of the summary row by its header name, failing the test if the name is absent.
  const auto summary_cell = [&](const std::string& name) {
    for (std::size_t i = 0; i < sh.size(); ++i)
      if (sh[i] == name) return row[i];
    ADD_FAILURE() << "no summary column " << name;
    return std::string();
  };
  // The summary's lattice columns must equal those on the trace's last line.
  EXPECT_EQ(summary_cell("patch_count"), cells[column("patch_count")]);
  EXPECT_EQ(summary_cell("open_correlation_length"), cells[column("open_correlation_length")]);
  // The oscillation comes from the 30 total J samples, with 20.0 as the number of steps between
  // samples, as --every gave it.
  const analysis::Oscillation o = analysis::dominant_oscillation(total_j.data(), total_j.size(), 20.0);
  EXPECT_EQ(std::strtod(summary_cell("total_j_period").c_str(), nullptr), o.period);
  EXPECT_EQ(summary_cell("oscillation_samples"), "30");
}

// --analysis response: total J's response to a --set between two --steps,
// from the samples at every K-th step, as step_response gives it on the
// trace's own total J; without a change, empty and NaN.
TEST(AnalysisColumns, ResponseToTheLastSetDuringTheRun) {
  ombrisk::testing::TempDir dir;
  const std::string trace = dir.file("trace.csv");
  // The --set of leaf_p falls between a run of 500 steps and one of 300. Sampled every 10 steps,
  // that is 800 / 10 = 80 trace lines, with the change at step 500.
  ParseResult parsed = parse_command_line(
      {"--analysis", "response", "--size", "50", "--spacing", "1.5", "--stomata", "300",
       "--set", "pminj=-6", "--set", "a=1.5", "--set", "kepi=0.15", "--set", "kin=0.03",
       "--every", "10", "--trace", trace, "--steps", "500", "--set", "leaf_p=-0.3", "--steps",
       "300"});
  ASSERT_EQ(parsed.error, "");
  ModelState m;
  Random random;
  start_model(m, random, 5);
  std::ostringstream out, err;
  RunOutput output{out, err};
  output.analysis = parsed.line.analysis;
  RunFacts facts;
  ASSERT_EQ(run_actions(m, random, parsed.line.actions, output, &facts), 0) << err.str();

  std::stringstream lines(ombrisk::testing::read_file(trace));
  std::string line;
  std::getline(lines, line);
  std::vector<double> steps, total_j;
  while (std::getline(lines, line)) {
    const std::vector<std::string> cells = split(line);
    // Column 0 is the step and column 7 the total J, as the trace header orders them.
    steps.push_back(std::strtod(cells[0].c_str(), nullptr));
    total_j.push_back(std::strtod(cells[7].c_str(), nullptr));
  }
  ASSERT_EQ(steps.size(), 80u);
  // The expected response is computed from the trace's own samples, with 500.0 as the step of the
  // change.
  const analysis::StepResponse want =
      analysis::step_response(steps.data(), total_j.data(), steps.size(), 500.0);
  EXPECT_LT(want.change, 0.0);  // a drier leaf: less flux

  RunRecord record;
  record.facts = facts;
  record.analysis = parsed.line.analysis;
  const std::string header = summary_header({}, record.analysis);
  const std::vector<std::string> names = split(header.substr(0, header.size() - 1));
  const std::string text = summary_row(m, record);
  std::vector<std::string> row = split(text.substr(0, text.size() - 1));
  ASSERT_EQ(row.size(), names.size());
  const auto cell = [&](const std::string& name) {
    for (std::size_t i = 0; i < names.size(); ++i)
      if (names[i] == name) return row[i];
    ADD_FAILURE() << "no column " << name;
    return std::string();
  };
  // response_step is the step at which the --set between the two --steps took effect.
  EXPECT_EQ(cell("response_step"), "500");
  EXPECT_EQ(std::strtod(cell("total_j_before").c_str(), nullptr), want.before);
  EXPECT_EQ(std::strtod(cell("total_j_after").c_str(), nullptr), want.after);
  EXPECT_EQ(std::strtod(cell("total_j_half_time").c_str(), nullptr), want.half_time);
  EXPECT_EQ(std::strtod(cell("total_j_wrong_way").c_str(), nullptr), want.wrong_way);

  // The --set lines before the first sample set the run up: no change.
  record.facts.samples.change_step = -1;
  const std::string none = summary_row(m, record);
  // Assigning to row changes what the cell lambda reads, because the lambda captures row by
  // reference.
  row = split(none.substr(0, none.size() - 1));
  EXPECT_EQ(cell("response_step"), "");
  // With no change, response_step is left empty and the half time is printed as "nan".
  EXPECT_EQ(cell("total_j_half_time"), "nan");
}

}  // namespace
