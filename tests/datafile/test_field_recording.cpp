// A field recording killed at any point leaves arrays that read as holding
// no frames and the JSON of this recording beside them, never an empty
// array file or the JSON of an earlier recording.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "datafile/field_recording.h"
#include "saved_model.h"
#include "temp_dir.h"

namespace {

using namespace ombrisk;
using ombrisk::testing::read_file;
using ombrisk::testing::start_up;
using ombrisk::testing::TempDir;

TEST(FieldRecording, WhatIsOnDiskBeforeTheCloseDescribesThisRecording) {
  TempDir dir;
  const std::string p_file = dir.file("p.npy");
  const FieldFileNames names = field_file_names(p_file);
  ModelState m = start_up(50, 50);
  {
    FieldRecording earlier;
    ASSERT_EQ(earlier.open(p_file, m, 111), "");
    ASSERT_EQ(earlier.add_frame(m), "");
    ASSERT_EQ(earlier.close(), "");
  }
  ASSERT_NE(read_file(names.json).find("\"seed\": 111,"), std::string::npos);

  FieldRecording now;
  ASSERT_EQ(now.open(p_file, m, 222), "");
  ASSERT_EQ(now.add_frame(m), "");
  // Read as another process would find the files if this one were killed
  // here: what the system has, not what waits in this process's buffers.
  const std::string p = read_file(names.p);
  const std::string j = read_file(names.j);
  const std::string p_header = npy_header(0, {50, 50});
  ASSERT_GE(p.size(), p_header.size());
  EXPECT_EQ(p.substr(0, p_header.size()), p_header);
  const std::string j_header = npy_header(0, {10});
  ASSERT_GE(j.size(), j_header.size());
  EXPECT_EQ(j.substr(0, j_header.size()), j_header);
  const std::string json = read_file(names.json);
  EXPECT_NE(json.find("\"seed\": 222,"), std::string::npos) << json;
  EXPECT_NE(json.find("\"frame_steps\": []"), std::string::npos) << json;

  ASSERT_EQ(now.close(), "");
  EXPECT_EQ(read_file(names.p).substr(0, p_header.size()), npy_header(1, {50, 50}));
  EXPECT_NE(read_file(names.json).find("\"frame_steps\": [0]"), std::string::npos);
}

}  // namespace
