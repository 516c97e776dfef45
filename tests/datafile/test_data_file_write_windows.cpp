// The writer on Windows: a device written directly, an existing file
// replaced, a read-only one kept.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "datafile/data_file.h"
#include "saved_model.h"
#include "temp_dir.h"

namespace ombrisk {
namespace {

using testing::files_in;
using testing::read_file;
using testing::start_up;
using testing::TempDir;
using testing::write_file;

// "NUL" is the Windows null device, so the save must write to it in place and still report no
// error.
TEST(DataFileWrite, DevicesAreWrittenDirectlyAndFilesReplaced) {
  std::string file_name;
  ModelState m = start_up();
  file_name = "NUL";
  EXPECT_EQ(save_data_file(m, file_name, ViewSize{}), FileError::none);

  TempDir dir;
  file_name = dir.file("run.dat");
  // Content that differs from the formatted model, so the read-back comparison shows the old file
  // was replaced rather than kept.
  write_file(file_name, "an older file\n");
  ASSERT_EQ(save_data_file(m, file_name, ViewSize{}), FileError::none);
  EXPECT_EQ(read_file(file_name), format_data_file(m, ViewSize{}));
  // Exactly one entry shows the replace step left no extra file in the folder.
  EXPECT_EQ(files_in(dir.path()), 1u);

  const std::string locked = dir.file("locked.dat");
  write_file(locked, "keep me\n");
  // Removing owner_write makes the file read-only on Windows, so the save must fail and leave it
  // as it was.
  std::filesystem::permissions(locked, std::filesystem::perms::owner_write,
                               std::filesystem::perm_options::remove);
  file_name = locked;
  EXPECT_EQ(save_data_file(m, file_name, ViewSize{}), FileError::cannot_write);
  // Write access is restored before reading back so that the folder can be removed afterwards.
  std::filesystem::permissions(locked, std::filesystem::perms::owner_write,
                               std::filesystem::perm_options::add);
  EXPECT_EQ(read_file(locked), "keep me\n");
  // Two entries, run.dat and locked.dat: the failed save left no extra file behind.
  EXPECT_EQ(files_in(dir.path()), 2u);
}

}  // namespace
}  // namespace ombrisk
