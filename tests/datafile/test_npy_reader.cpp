// Maps from .npy files: a 2-D float64 C-order array is read value for value;
// any other file is refused and the map left alone.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "datafile/npy_reader.h"
#include "tests/datafile/temp_dir.h"

namespace ombrisk {
namespace {

// An .npy file as numpy.save writes it (version 1), with the header given.
std::string npy(const std::string& dict, const std::vector<double>& values) {
  // Pads the dictionary so that the 10-byte preamble plus the header and its newline fill a whole
  // multiple of 64 bytes. Example: the 59-character dictionary in the test gets 58 spaces, giving
  // a 118-byte header and 128 bytes in all.
  std::string header = dict;
  while ((10 + header.size() + 1) % 64 != 0) header += ' ';
  header += '\n';
  // Magic string and format version 1.0; the explicit length of 8 keeps the zero byte.
  std::string bytes = std::string("\x93NUMPY\x01\x00", 8);
  // The header length as two little-endian bytes; for 118 these are 118 and 0.
  bytes += static_cast<char>(header.size() & 0xff);
  bytes += static_cast<char>(header.size() >> 8);
  bytes += header;
  // The doubles are appended as raw bytes in this machine's order, which the '<f8' files assume to
  // be little-endian.
  bytes.append(reinterpret_cast<const char*>(values.data()), values.size() * sizeof(double));
  return bytes;
}

// Writes bytes in binary mode so that no newline translation changes them, and returns the path.
std::string write(const testing::TempDir& dir, const std::string& name, const std::string& bytes) {
  const std::string path = (dir.path() / name).string();
  std::ofstream(path, std::ios::binary) << bytes;
  return path;
}

TEST(NpyReader, ReadsA2DFloat64MapAndRefusesEveryOtherFile) {
  testing::TempDir dir;
  // Includes a subnormal-range value and negative zero, which only a bytewise comparison can
  // confirm.
  const std::vector<double> six = {1.5, -2.0, 0.25, 1e-300, 7.0, -0.0};
  NpyMap map;
  ASSERT_EQ(read_npy_map(write(dir, "good.npy",
                               npy("{'descr': '<f8', 'fortran_order': False, 'shape': (2, 3), }",
                                   six)),
                         map),
            "");
  EXPECT_EQ(map.rows, 2);
  EXPECT_EQ(map.cols, 3);
  ASSERT_EQ(map.values.size(), 6u);
  // memcmp rather than == so that -0.0 has to come back as -0.0.
  EXPECT_EQ(std::memcmp(map.values.data(), six.data(), sizeof(double) * 6), 0);

  // Each header is refused for a single reason: wrong type, wrong rank, Fortran order, big-endian,
  // or too few values for the shape (2 x 4 needs 8, six are given); last comes a file that is
  // plain text.
  const std::pair<const char*, std::string> refused[] = {
      {"f4.npy", npy("{'descr': '<f4', 'fortran_order': False, 'shape': (2, 3), }", six)},
      {"1d.npy", npy("{'descr': '<f8', 'fortran_order': False, 'shape': (6,), }", six)},
      {"3d.npy", npy("{'descr': '<f8', 'fortran_order': False, 'shape': (1, 2, 3), }", six)},
      {"fortran.npy", npy("{'descr': '<f8', 'fortran_order': True, 'shape': (2, 3), }", six)},
      {"big_endian.npy", npy("{'descr': '>f8', 'fortran_order': False, 'shape': (2, 3), }", six)},
      {"short.npy", npy("{'descr': '<f8', 'fortran_order': False, 'shape': (2, 4), }", six)},
      {"text.npy", "rows,cols\n1,2\n"},
  };
  for (const auto& [name, bytes] : refused) {
    // A copy of the good map, so a refused read must leave values that are still those six.
    NpyMap kept = map;
    EXPECT_NE(read_npy_map(write(dir, name, bytes), kept), "") << name;
    EXPECT_EQ(kept.values, map.values) << name;
  }
  // A path with no file is refused too.
  EXPECT_NE(read_npy_map((dir.path() / "missing.npy").string(), map), "");
}

}  // namespace
}  // namespace ombrisk
