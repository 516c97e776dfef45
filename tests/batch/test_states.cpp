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
