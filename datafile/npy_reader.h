// Reads a map from a NumPy .npy file: a 2-D array of little-endian float64
// in C order (what numpy.save writes for a float64 array), nothing else.
#pragma once

#include <string>
#include <vector>

namespace ombrisk {

struct NpyMap {
  int rows = 0;
  int cols = 0;
  std::vector<double> values;  // row-major
};

// Empty when the file held such a map (now in `map`); otherwise why not, and
// `map` is left alone.
std::string read_npy_map(const std::string& path, NpyMap& map);

}  // namespace ombrisk
