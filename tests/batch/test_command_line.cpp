// The picture actions on the command line, including a build without pictures.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "batch/command_line.h"
#include "batch/picture_output.h"

namespace {

using namespace ombrisk::batch;

// --every counts as an action too. The four actions keep their command-line order, so --frames is
// at index 1 and --png at 3, and a file name with a space is kept as given.
TEST(BatchCommandLine, PictureActionsKeepTheirPlaceAmongTheOthers) {
  const ParseResult r = parse_command_line(
      {"--every", "5", "--frames", "out dir", "--steps", "10", "--png", "last.png"});
  ASSERT_EQ(r.error, "");
  ASSERT_EQ(r.line.actions.size(), 4u);
  EXPECT_EQ(r.line.actions[1].kind, ActionKind::frames);
  EXPECT_EQ(r.line.actions[1].file, "out dir");
  EXPECT_EQ(r.line.actions[3].kind, ActionKind::png);
  EXPECT_EQ(r.line.actions[3].file, "last.png");

  // An option at the end of the line, or one followed by another option, has no value; "--steps"
  // is not taken as the value of --frames.
  EXPECT_EQ(parse_command_line({"--png"}).error, "ombrisk-batch: --png needs a value");
  EXPECT_EQ(parse_command_line({"--frames", "--steps", "3"}).error,
            "ombrisk-batch: --frames needs a value");
}

TEST(BatchCommandLine, BuildWithoutPicturesRefusesThemBeforeAnythingRuns) {
  for (const char* action : {"--png", "--frames"}) {
    // The second argument false parses as a build without pictures. The error comes even though a
    // valid --save stands before the picture action.
    const ParseResult r = parse_command_line({"--save", "a.dat", action, "x"}, false);
    EXPECT_NE(r.error.find(std::string(action) + ": pictures are not available"),
              std::string::npos)
        << r.error;
  }
  // Other actions still parse in a build without pictures.
  EXPECT_EQ(parse_command_line({"--steps", "3", "--trace", "t.csv"}, false).error, "");
}

// Step numbers are zero-padded to six digits, and a longer number is written whole rather than
// cut.
TEST(BatchCommandLine, FramesAreNamedByTheirStep) {
  EXPECT_EQ(frame_file_name(0), "frame_000000.png");
  EXPECT_EQ(frame_file_name(250), "frame_000250.png");
  EXPECT_EQ(frame_file_name(12345678), "frame_12345678.png");
}

}  // namespace

namespace {

// "--steps row" sets row_steps instead of a count. The {row} in the summary name is kept for later
// filling, and the two actions are --steps and --save.
TEST(BatchCommandLine, ManifestOptionsAndRowRanges) {
  ParseResult r = parse_command_line({"--manifest", "m.csv", "--rows", "3-7", "--summary",
                                      "s_{row}.csv", "--steps", "row", "--save", "x.dat"});
  ASSERT_EQ(r.error, "");
  EXPECT_EQ(r.line.manifest, "m.csv");
  EXPECT_EQ(r.line.first_row, 3);
  EXPECT_EQ(r.line.last_row, 7);
  EXPECT_EQ(r.line.summary, "s_{row}.csv");
  ASSERT_EQ(r.line.actions.size(), 2u);
  EXPECT_TRUE(r.line.actions[0].row_steps);

  // --row N is the range N-N.
  r = parse_command_line({"--manifest", "m.csv", "--row", "12"});
  ASSERT_EQ(r.error, "");  // a manifest run needs no action of its own
  EXPECT_EQ(r.line.first_row, 12);
  EXPECT_EQ(r.line.last_row, 12);

  // --row and --rows together, ranges open at either end, and --steps row given twice are all
  // refused.
  EXPECT_NE(parse_command_line({"--manifest", "m", "--row", "1", "--rows", "1-2"}).error, "");
  EXPECT_NE(parse_command_line({"--manifest", "m", "--rows", "2-"}).error, "");
  EXPECT_NE(parse_command_line({"--manifest", "m", "--rows", "-2"}).error, "");
  EXPECT_NE(parse_command_line({"--manifest", "m", "--row", "1", "--steps", "row", "--steps",
                                "row"})
                .error,
            "");
  // --version is read even after an action.
  EXPECT_TRUE(parse_command_line({"--steps", "1", "--version"}).line.version);
  EXPECT_EQ(parse_command_line({"--open-threshold", "0.25", "--stats"}).line.open_threshold, 0.25);
}

}  // namespace

namespace ombrisk::batch {
namespace {

// The --stomata action is at index 0, so the spread is at 1 and the map at 2. The spread's text
// follows NAME=KIND:MEAN:SD[:SEED], with 9 as the optional last field.
TEST(BatchCommandLine, SpreadsAndMapsAreCheckedBeforeAnythingRuns) {
  ParseResult r = parse_command_line(
      {"--stomata", "5", "--spread", "pminj=lognormal:2:0.5:9", "--map", "kin=veins.npy"});
  ASSERT_EQ(r.error, "");
  const Action& spread = r.line.actions[1];
  EXPECT_EQ(spread.kind, ActionKind::spread);
  EXPECT_EQ(spread.parameter, "pminj");
  EXPECT_TRUE(spread.log_normal);
  EXPECT_EQ(spread.value, 2.0);
  EXPECT_EQ(spread.spread_sd, 0.5);
  EXPECT_EQ(spread.number, 9);
  EXPECT_EQ(r.line.actions[2].parameter, "kin");
  EXPECT_EQ(r.line.actions[2].file, "veins.npy");
  // Each refused spread is checked by the words its error must contain; a wrong kind, a negative
  // sd, a missing or non-numeric field, or a parameter that cannot vary by stoma.
  const std::pair<const char*, const char*> refused[] = {
      {"Jmax=normal:1:-0.1", "the sd must be a number, 0 or more"},
      {"Jmax=uniform:1:0.1", "normal or lognormal"},
      {"kepi=normal:1:0.1", "kepi cannot vary by stoma"},
      {"Jmax=normal:1", "expected NAME=KIND:MEAN:SD[:SEED]"},
      {"Jmax=normal:x:1", "the mean is not a number"},
  };
  for (const auto& [value, words] : refused) {
    r = parse_command_line({"--spread", value, "--steps", "1"});
    EXPECT_NE(r.error.find(words), std::string::npos) << value << ": " << r.error;
  }
  // Jmax may be spread over stomata but not given as a map, while kin may be a map.
  r = parse_command_line({"--map", "Jmax=a.npy"});
  EXPECT_NE(r.error.find("Jmax cannot be a map"), std::string::npos) << r.error;
}

}  // namespace
}  // namespace ombrisk::batch
