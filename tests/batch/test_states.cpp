// ombrisk-batch's --save-state and --load-state: a run split in two at a
// state file writes the same bytes as the run that never stopped, on every
// platform this test is built for.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "program_run.h"

namespace {

using Args = std::vector<std::string>;

void write_text_file(const std::filesystem::path& file, const std::string& text) {
  std::ofstream(file, std::ios::binary) << text;
}

Args joined(Args a, const Args& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

struct Split {
  const char* name;
  Args set_up;  // before the steps
  long long before, after;
};

// The run whole, then the same run saved after `before` steps and continued
// by another process: the --stats lines, the data file, the summary row and
// the final state itself are the same bytes. The second process is given no
// seed: the state's is the run's.
TEST(States, ARunContinuedFromAStateIsTheRunThatNeverStopped) {
  const Split splits[] = {
      {"50", {"--size", "50", "--stomata", "40"}, 150, 150},
      {"200", {"--size", "200", "--spacing", "3", "--stomata", "400"}, 60, 40},
      {"800", {"--size", "800", "--stomata", "20000", "--threads", "2"}, 6, 4},
      {"offset", {"--size", "200", "--stomata", "400", "--set", "offset_from_mean=1"}, 60, 60},
      {"diverged", {"--set", "kepi=2"}, 256, 20},  // diverges at step 254
      {"loaded view", {"--load", "from.dat", "--set", "auto_j_range=0"}, 20, 20},
  };
  for (const Split& s : splits) {
    SCOPED_TRACE(s.name);
    TempDir dir;
    // A data file with a drawing size of its own, which the state keeps.
    ASSERT_EQ(run_batch(dir.path(), {"--seed", "2", "--stomata", "5", "--save", "from.dat"}).status, 0);
    const std::string dat = read_file(dir.path() / "from.dat");
    ASSERT_EQ(dat.rfind("800 800 ", 0), 0u);
    write_text_file(dir.path() / "from.dat", "640 480 " + dat.substr(8));
    const Args head = joined({"--seed", "9", "--summary", "s.csv"}, s.set_up);
    const Args tail = {"--stats", "--save", "end.dat", "--save-state", "end.npz"};
    const ProgramResult whole =
        run_batch(dir.path(), joined(joined(head, {"--steps", std::to_string(s.before + s.after)}), tail));
    ASSERT_EQ(whole.status, 0) << whole.err;
    const std::string whole_dat = read_file(dir.path() / "end.dat");
    const std::string whole_state = read_file(dir.path() / "end.npz");
    const std::vector<std::string> whole_summary = read_lines(dir.path() / "s.csv");
    std::filesystem::remove(dir.path() / "s.csv");

    const ProgramResult first =
        run_batch(dir.path(), joined(head, {"--steps", std::to_string(s.before), "--save-state", "mid.npz"}));
    ASSERT_EQ(first.status, 0) << first.err;
    std::filesystem::remove(dir.path() / "s.csv");
    const ProgramResult second = run_batch(
        dir.path(), joined({"--summary", "s.csv", "--load-state", "mid.npz", "--steps",
                            std::to_string(s.after)},
                           tail));
    ASSERT_EQ(second.status, 0) << second.err;
    EXPECT_EQ(second.out, whole.out);
    EXPECT_EQ(read_file(dir.path() / "end.dat"), whole_dat);
    EXPECT_EQ(read_file(dir.path() / "end.npz"), whole_state);
    EXPECT_EQ(read_lines(dir.path() / "s.csv"), whole_summary);
  }
}

TEST(States, ManifestRowsNameTheirOwnStates) {
  TempDir dir;
  write_text_file(dir.path() / "m.csv", "id,seed,size,stomata,steps\na,3,50,20,30\nb,4,50,30,30\n");
  const ProgramResult save = run_batch(
      dir.path(), {"--manifest", "m.csv", "--rows", "1-2", "--steps", "row", "--save-state", "st_{row}_{id}.npz"});
  ASSERT_EQ(save.status, 0) << save.err;
  const ProgramResult load = run_batch(
      dir.path(), {"--manifest", "m.csv", "--rows", "1-2", "--load-state", "st_{row}_{id}.npz", "--steps", "row",
                   "--stats"});
  ASSERT_EQ(load.status, 0) << load.err;
  // Each row's own state, taken over what the row set up: both go on from
  // step 30, each from its own lattice.
  const ProgramResult a = run_batch(dir.path(), {"--seed", "3", "--size", "50", "--stomata", "20", "--steps", "60", "--stats"});
  const ProgramResult b = run_batch(dir.path(), {"--seed", "4", "--size", "50", "--stomata", "30", "--steps", "60", "--stats"});
  EXPECT_EQ(load.out, a.out + b.out);
}

TEST(States, ARefusedStateStopsTheRunWithStatus1) {
  TempDir dir;
  write_text_file(dir.path() / "bad.npz", "PK\x03\x04 not a whole archive");
  const ProgramResult r = run_batch(dir.path(), {"--load-state", "bad.npz", "--stats"});
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("Error in state file bad.npz: "), std::string::npos) << r.err;
  EXPECT_EQ(r.out, "");
  const ProgramResult missing = run_batch(dir.path(), {"--load-state", "none.npz"});
  EXPECT_EQ(missing.status, 1);
  EXPECT_NE(missing.err.find("Cannot find file none.npz"), std::string::npos) << missing.err;
  const ProgramResult unwritable = run_batch(dir.path(), {"--save-state", "no/such/dir/s.npz"});
  EXPECT_EQ(unwritable.status, 1);
  EXPECT_NE(unwritable.err.find("Cannot write file no/such/dir/s.npz"), std::string::npos) << unwritable.err;
}

}  // namespace

namespace {

// A protocol, a spin-up then a step of leaf_p per row: run from scratch, and
// with the spin-up run once, saved, and loaded by every row, the summary
// (with the phases' columns) and the traces are the same bytes.
TEST(Protocols, BranchesFromASharedSpinUpAreTheRunsFromScratch) {
  TempDir dir;
  write_text_file(dir.path() / "m.csv",
                  "run_id,seed,size,stomata,perturb.leaf_p\n1,5,50,30,-0.5\n2,5,50,30,0.5\n3,5,50,30,0\n");
  const Args rows = {"--manifest", "m.csv", "--rows", "1-3"};
  const Args branch = {"--phase", "perturb", "--every", "10", "--trace", "t_{run_id}.csv", "--steps", "100"};
  const ProgramResult scratch = run_batch(
      dir.path(), joined(joined(rows, {"--summary", "scratch.csv", "--phase", "spinup", "--steps", "300"}), branch));
  ASSERT_EQ(scratch.status, 0) << scratch.err;
  std::vector<std::string> traces;
  for (const char* id : {"1", "2", "3"}) traces.push_back(read_file(dir.path() / ("t_" + std::string(id) + ".csv")));

  const ProgramResult spin = run_batch(
      dir.path(), {"--manifest", "m.csv", "--row", "1", "--phase", "spinup", "--steps", "300", "--save-state", "spin.npz"});
  ASSERT_EQ(spin.status, 0) << spin.err;
  const ProgramResult shared = run_batch(
      dir.path(), joined(joined(rows, {"--summary", "shared.csv", "--phase", "spinup", "--load-state", "spin.npz"}), branch));
  ASSERT_EQ(shared.status, 0) << shared.err;
  EXPECT_EQ(read_file(dir.path() / "shared.csv"), read_file(dir.path() / "scratch.csv"));
  for (int i = 0; i < 3; ++i)
    EXPECT_EQ(read_file(dir.path() / ("t_" + std::to_string(i + 1) + ".csv")), traces[i]) << i;

  // The phases' columns: spin-up ended at step 300 alike in every row, the
  // perturbation at 400 with the row's own leaf_p.
  const std::vector<std::string> lines = read_lines(dir.path() / "scratch.csv");
  ASSERT_EQ(lines.size(), 4u);
  EXPECT_NE(lines[0].find(",spinup.step,spinup.mean_j,spinup.total_j,spinup.open_fraction,spinup.mean_p,"
                          "spinup.p_min,spinup.p_max,perturb.step,"), std::string::npos);
  EXPECT_NE(lines[0].rfind(",run_id,perturb.leaf_p"), std::string::npos);
  EXPECT_NE(lines[1].find(",-10,-0.5,0,"), std::string::npos) << lines[1];  // pminj, leaf_p, offset
  EXPECT_NE(lines[2].find(",-10,0.5,0,"), std::string::npos) << lines[2];
  EXPECT_NE(lines[1].find(",300,"), std::string::npos);
  EXPECT_NE(lines[1].find(",400,"), std::string::npos);
}

TEST(Protocols, BadPhasesAreRefusedBeforeAnyRun) {
  TempDir dir;
  write_text_file(dir.path() / "m.csv", "seed,perturb.nothing\n1,2\n");
  const ProgramResult twice = run_batch(dir.path(), {"--phase", "a", "--steps", "1", "--phase", "a", "--save", "x.dat"});
  EXPECT_EQ(twice.status, 2);
  EXPECT_NE(twice.err.find("--phase a is given twice"), std::string::npos) << twice.err;
  const ProgramResult word = run_batch(dir.path(), {"--phase", "a-b", "--steps", "1"});
  EXPECT_EQ(word.status, 2);
  EXPECT_NE(word.err.find("letters, digits and _"), std::string::npos) << word.err;
  const ProgramResult field = run_batch(dir.path(), {"--manifest", "m.csv", "--row", "1", "--phase", "perturb", "--save", "x.dat"});
  EXPECT_EQ(field.status, 2);
  EXPECT_NE(field.err.find("column perturb.nothing: no field nothing"), std::string::npos) << field.err;
  EXPECT_FALSE(std::filesystem::exists(dir.path() / "x.dat"));
}

}  // namespace
