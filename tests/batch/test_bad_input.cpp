// ombrisk-batch given what it must refuse or survive: manifests that would
// misplace, overwrite or misread files, files that are no files, a large
// manifest of which a few rows run, a disk that fills up, a placement that
// runs out of attempts.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "program_run.h"

namespace {

namespace fs = std::filesystem;

void write_text(const fs::path& file, const std::string& text) {
  std::ofstream(file, std::ios::binary) << text;
}

std::vector<std::string> split(const std::string& line) {
  std::vector<std::string> cells(1);
  for (const char c : line) {
    if (c == ',') {
      cells.emplace_back();
    } else {
      cells.back() += c;
    }
  }
  return cells;
}

// The one data row of a summary file, by column name.
std::map<std::string, std::string> summary_row(const fs::path& file) {
  const std::vector<std::string> lines = read_lines(file);
  std::map<std::string, std::string> row;
  if (lines.size() != 2) {
    ADD_FAILURE() << file << " has " << lines.size() << " lines";
    return row;
  }
  const auto header = split(lines[0]);
  const auto cells = split(lines[1]);
  for (std::size_t i = 0; i < header.size() && i < cells.size(); ++i) row[header[i]] = cells[i];
  return row;
}

// Each manifest is refused with status 2 and its message, before any row
// runs: no file is written, not even by rows that come before the bad one.
TEST(BadInput, ManifestsThatWouldMisplaceOverwriteOrMisleadAreRefusedBeforeAnyRun) {
  TempDir dir;
  struct Case {
    std::string manifest;
    std::string message;
  };
  const std::vector<Case> cases = {
      {"id,steps\nok,1\n../../escaped,1\n", "row 2, column id: a path separator cannot stand"},
      {"id,steps\nok,1\n/abs,1\n", "row 2, column id: a path separator"},
      {"id,steps\nok,1\na\\b,1\n", "row 2, column id: a path separator"},
      {"id,steps\nok,1\n..,1\n", "row 2, column id: a folder name (. or ..)"},
      {"id,steps\nok,1\n,1\n", "row 2, column id: an empty value"},
      {std::string("id,steps\nok,1\nx\0y,1\n", 21), "row 2, column id: a NUL byte"},
      {"id,steps\nsame,1\nother,1\nsame,1\n",
       "rows 1 and 3: both would write the same file through --save out/{id}.dat"},
      {"id,steps,mean_j\nok,1,0.5\n", "column mean_j has the name of a summary column"},
      {"id,steps,diverged\nok,1,no\n", "column diverged has the name of a summary column"},
      {"id,size,stomata\nok,100,5\nbig,50,2501\n",
       "row 2, column stomata: Too many stomata!! (at most 2500"},
      {"id,stomata\nok,5\nbig,10001\n", "row 2, column stomata: Too many stomata!! (at most 10000"},
  };
  fs::create_directory(dir.path() / "out");
  for (const Case& c : cases) {
    write_text(dir.path() / "m.csv", c.manifest);
    const ProgramResult r =
        run_batch(dir.path(), {"--manifest", "m.csv", "--rows", "1-1", "--summary", "out/s.csv",
                               "--save", "out/{id}.dat"});
    EXPECT_EQ(r.status, 2) << c.manifest;
    EXPECT_NE(r.err.find(c.message), std::string::npos) << c.manifest << "\n" << r.err;
    EXPECT_TRUE(fs::is_empty(dir.path() / "out")) << c.manifest;
    EXPECT_FALSE(fs::exists(dir.path() / "escaped.dat"));
  }
  // A count the row's own lattice takes but a command-line action's cannot.
  write_text(dir.path() / "m.csv", "id,size\nok,100\nsmall,50\n");
  const ProgramResult r = run_batch(
      dir.path(), {"--manifest", "m.csv", "--rows", "1-2", "--save", "out/{id}.dat", "--stomata",
                   "3000"});
  EXPECT_EQ(r.status, 2);
  EXPECT_NE(r.err.find("m.csv, row 2: --stomata 3000: Too many stomata!! (at most 2500"),
            std::string::npos)
      << r.err;
  EXPECT_TRUE(fs::is_empty(dir.path() / "out"));
}

// A byte order mark is no part of the first column's name, and a seed is
// read as --seed reads it.
TEST(BadInput, ManifestCellsMeanWhatTheCommandLineWouldMean) {
  TempDir dir;
  write_text(dir.path() / "m.csv", "\xEF\xBB\xBFseed,steps\n+7,1\n");
  const ProgramResult m = run_batch(dir.path(), {"--manifest", "m.csv", "--row", "1", "--summary", "s.csv"});
  ASSERT_EQ(m.status, 0) << m.err;
  const auto row = summary_row(dir.path() / "s.csv");
  EXPECT_EQ(row.at("seed"), "7");
  EXPECT_EQ(row.count("\xEF\xBB\xBFseed"), 0u);
  EXPECT_EQ(read_lines(dir.path() / "s.csv").at(0).find('\xEF'), std::string::npos);
}

// A header of many columns is checked as a whole, a repeated name found
// wherever it stands (by a set: comparing each with all before it took
// seconds for a header like this one).
TEST(BadInput, AHeaderOfManyColumnsIsCheckedWhole) {
  TempDir dir;
  std::string header = "steps";
  std::string row = "1";
  for (int i = 1; i <= 100000; ++i) {
    header += ",c" + std::to_string(i);
    row += ",v";
  }
  write_text(dir.path() / "m.csv", header + "\n" + row + "\n");
  ProgramResult r = run_batch(dir.path(), {"--manifest", "m.csv", "--row", "1", "--stats"});
  EXPECT_EQ(r.status, 0) << r.err;
  write_text(dir.path() / "m.csv", header + ",c99999\n" + row + ",v\n");
  r = run_batch(dir.path(), {"--manifest", "m.csv", "--row", "1", "--stats"});
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(r.err, "ombrisk-batch: m.csv: column c99999 is named twice\n");
}

// Reading what is not a file ends at once with status 1 and the reason;
// nothing waits for a writer that never comes.
TEST(BadInput, WhatIsNoFileToReadIsRefusedWithTheReason) {
  TempDir dir;
  ASSERT_EQ(::mkfifo((dir / "fifo").c_str(), 0600), 0);
  fs::create_directory(dir.path() / "folder");
  const std::vector<std::pair<std::vector<std::string>, std::string>> cases = {
      {{"--load", "fifo"}, "Cannot find file fifo (a pipe that nothing writes to)"},
      {{"--manifest", "fifo", "--row", "1"},
       "Cannot find file fifo (a pipe that nothing writes to)"},
      {{"--manifest", "folder", "--row", "1"},
       std::string("Cannot find file folder (") + std::strerror(EISDIR) + ")"},
      {{"--load", "folder"}, std::string("Cannot find file folder (") + std::strerror(EISDIR) + ")"},
      {{"--manifest", "/dev/zero", "--row", "1"}, "Cannot find file /dev/zero (not a regular file)"},
      {{"--load", "missing.dat"},
       std::string("Cannot find file missing.dat (") + std::strerror(ENOENT) + ")"},
  };
  for (const auto& [args, message] : cases) {
    const ProgramResult r = run_batch(dir.path(), args);
    EXPECT_EQ(r.status, 1) << args[1];
    EXPECT_EQ(r.err, message + "\n");
  }
}

// The largest resident size of the children waited for so far, in KiB.
long children_peak_kib() {
  struct rusage usage;
  return ::getrusage(RUSAGE_CHILDREN, &usage) == 0 ? usage.ru_maxrss : -1;
}

// A large manifest of which one row runs takes no more memory than a small
// one: only the rows asked for are kept. A line longer than any manifest
// holds (here a file of no line ends) is refused rather than read whole.
TEST(BadInput, OnlyTheRowsAskedForAreKeptAndLinesAreBounded) {
  TempDir dir;
  std::string text = "id,steps,note\n";
  const std::string note(100, 'n');
  for (int i = 1; i <= 400000; ++i) text += "run" + std::to_string(i) + ",0," + note + "\n";
  write_text(dir.path() / "large.csv", text);
  write_text(dir.path() / "small.csv", "id,steps,note\nrun1,0,a note\nrun2,0,a note\n");
  // Each measured in a child of its own, whose children's peak is its program's.
  auto peak_of = [&](const std::string& manifest) {
    const pid_t pid = ::fork();
    if (pid == 0) {
      const ProgramResult r = run_batch(
          dir.path(), {"--manifest", manifest, "--rows", "1-2", "--save", "{id}.dat"});
      const long kib = r.status == 0 ? children_peak_kib() : -1;
      std::ofstream(dir.path() / (manifest + ".kib")) << kib;
      ::_exit(0);
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    const std::vector<std::string> lines = read_lines(dir.path() / (manifest + ".kib"));
    return lines.empty() ? -1L : std::stol(lines[0]);
  };
  const long small = peak_of("small.csv");
  const long large = peak_of("large.csv");
  ASSERT_GT(small, 0);
  ASSERT_GT(large, 0) << "the large manifest did not run";
  // The text alone is 44 MB; holding it, let alone its cells, shows. What
  // grows with the rows is a hash of each row's file name (16 bytes).
  EXPECT_LT(large, small + 16 * 1024) << "small " << small << " KiB, large " << large << " KiB";
  EXPECT_TRUE(fs::exists(dir.path() / "run2.dat"));

  write_text(dir.path() / "zeros.csv", std::string(1100 * 1024, '\0'));
  const ProgramResult r = run_batch(dir.path(), {"--manifest", "zeros.csv", "--row", "1"});
  EXPECT_EQ(r.status, 2);
  EXPECT_NE(r.err.find("zeros.csv, the header: longer than 1048576 bytes"), std::string::npos)
      << r.err;
}

// A disk that fills up (here a file size limit) while a trace is written:
// one message with the reason, and the trace ends with a whole line.
TEST(BadInput, ATraceThatCannotBeWrittenEndsWithAWholeLineAndSaysWhyOnce) {
  TempDir dir;
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::signal(SIGXFSZ, SIG_IGN);  // as a full disk: the write fails, nothing is killed
    struct rlimit limit = {20000, 20000};
    ::setrlimit(RLIMIT_FSIZE, &limit);
    const ProgramResult r = run_batch(
        dir.path(), {"--seed", "1", "--size", "50", "--every", "1", "--trace", "t.csv",
                     "--steps", "600"});
    std::ofstream(dir.path() / "result.txt") << r.status << "\n" << r.err;
    ::_exit(0);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(pid, &status, 0), pid);
  const std::string result = read_file(dir.path() / "result.txt");
  EXPECT_EQ(result, std::string("1\nCannot write file t.csv (") + std::strerror(EFBIG) + ")\n");
  const std::string trace = read_file(dir.path() / "t.csv");
  ASSERT_FALSE(trace.empty());
  EXPECT_EQ(trace.back(), '\n');
  for (const std::string& line : read_lines(dir.path() / "t.csv"))
    EXPECT_EQ(split(line).size(), 12u) << line;
}

// A placement that runs out of attempts keeps the asked count, as the window
// does; the summary tells how many the spacing rule placed.
TEST(BadInput, TheSummaryTellsHowManyStomataThePlacementPlaced) {
  TempDir dir;
  ProgramResult r = run_batch(dir.path(), {"--seed", "1", "--size", "50", "--spacing", "3",
                                           "--stomata", "2500", "--steps", "1", "--summary",
                                           "short.csv"});
  EXPECT_EQ(r.status, 3);
  auto row = summary_row(dir.path() / "short.csv");
  EXPECT_EQ(row.at("stomata"), "2500");
  const int placed = std::stoi(row.at("stomata_placed"));
  EXPECT_GT(placed, 0);
  EXPECT_LT(placed, 2500);
  EXPECT_NE(r.err.find(std::to_string(placed) + " of 2500 stomata placed"), std::string::npos);

  r = run_batch(dir.path(), {"--seed", "1", "--size", "50", "--stomata", "40", "--save", "x.dat",
                             "--summary", "whole.csv"});
  ASSERT_EQ(r.status, 0) << r.err;
  row = summary_row(dir.path() / "whole.csv");
  EXPECT_EQ(row.at("stomata_placed"), "40");
  // A file's stomata stand where the file puts them, whatever placed them.
  r = run_batch(dir.path(), {"--spacing", "1000", "--stomata", "2", "--load", "x.dat",
                             "--summary", "loaded.csv"});
  EXPECT_EQ(r.status, 3);
  row = summary_row(dir.path() / "loaded.csv");
  EXPECT_EQ(row.at("stomata_placed"), "40");
}

}  // namespace
