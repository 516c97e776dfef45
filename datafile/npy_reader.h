// Reads a map (or a list of values) from a NumPy .npy file: a 2-D (1-D) array
// of little-endian float64 in C order (what numpy.save writes for a float64
// array), nothing else.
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

// The same for a 1-D array, such as one value per stoma.
std::string read_npy_vector(const std::string& path, std::vector<double>& values);

}  // namespace ombrisk
