/*
 * Loads float64 arrays from .npy files into vectors of doubles. read_all gathers the file through
 * InputFile under a size cap. read_float64_npy then checks the magic, the version and, by regular
 * expressions, a little-endian float64 C-order header of one or two dimensions. After that it
 * decodes each 8-byte value. read_npy_map and read_npy_vector call it for two and one dimensions
 * and change their outputs only on success.
 */
#include "datafile/npy_reader.h"

#include <bit>
#include <cstdint>
#include <cstring>
#include <regex>

#include "datafile/input_file.h"

namespace ombrisk {

namespace {

// Reading fails once more than this many bytes have been gathered.
constexpr std::size_t kLargest = std::size_t{1} << 31;  // bytes: far above 800 x 800

bool read_all(const std::string& path, std::string& bytes) {
  InputFile file;
  if (!file.open(path)) return false;
  char buf[65536];
  for (;;) {
    const std::int64_t n = file.read_some(buf, sizeof buf);
    if (n < 0) return false;
    if (n == 0) return true;
    bytes.append(buf, static_cast<std::size_t>(n));
    // Checked after appending, so up to one buffer of 65536 bytes past the cap is held before the
    // read fails.
    if (bytes.size() > kLargest) return false;
  }
}

}  // namespace

namespace {

// The values of a float64 array in C order with `dims` (1 or 2) dimensions;
// `what` names what the file should have been.
std::string read_float64_npy(const std::string& path, int dims, const std::string& what,
                             std::size_t shape_out[2], std::vector<double>& values) {
  std::string bytes;
  if (!read_all(path, bytes)) return "cannot read " + path;
  if (bytes.size() < 10 || bytes.compare(0, 6, "\x93NUMPY") != 0) return what;
  const unsigned major = static_cast<unsigned char>(bytes[6]);
  std::size_t header_len = 0, start = 0;
  if (major == 1) {
    header_len = static_cast<unsigned char>(bytes[8]) | static_cast<unsigned char>(bytes[9]) << 8;
    start = 10;
  } else if (major == 2 || major == 3) {
    if (bytes.size() < 12) return what;
    for (int i = 3; i >= 0; --i) header_len = header_len << 8 | static_cast<unsigned char>(bytes[8 + i]);
    start = 12;
  } else {
    return what;
  }
  if (bytes.size() < start + header_len) return what;
  const std::string header = bytes.substr(start, header_len);
  // Built once on first use. shape1 needs the Python one-tuple comma, as in "(5,)"; shape2 takes
  // "(3, 4)" or "(3, 4,)".
  static const std::regex descr(R"('descr'\s*:\s*'<f8')"), order(R"('fortran_order'\s*:\s*False)"),
      shape2(R"('shape'\s*:\s*\(\s*(\d+)\s*,\s*(\d+)\s*,?\s*\))"),
      shape1(R"('shape'\s*:\s*\(\s*(\d+)\s*,\s*\))");
  std::smatch found;
  if (!std::regex_search(header, descr) || !std::regex_search(header, order) ||
      !std::regex_search(header, found, dims == 2 ? shape2 : shape1)) {
    return what;
  }
  std::size_t count = 1;
  for (int d = 0; d < dims; ++d) {
    // Six digits at most keeps each dimension under 1000000, so stoul cannot overflow and the int
    // casts in read_npy_map hold.
    if (found[d + 1].length() > 6) return path + ": the array is too large";
    shape_out[d] = std::stoul(found[d + 1]);
    count *= shape_out[d];
  }
  const std::size_t data = start + header_len;
  // The file must end exactly where the data ends: shape (3, 4) after a 128-byte header needs 128
  // + 96 = 224 bytes.
  if (bytes.size() != data + count * sizeof(double)) return path + ": the data do not fill the shape";
  values.resize(count);
  for (std::size_t i = 0; i < count; ++i) {
    std::uint64_t u = 0;
    // Byte 7 is shifted in first and ends as the most significant, so each value is read
    // little-endian whatever the host's order.
    for (int b = 7; b >= 0; --b) u = u << 8 | static_cast<unsigned char>(bytes[data + 8 * i + b]);
    values[i] = std::bit_cast<double>(u);
  }
  return {};
}

}  // namespace

std::string read_npy_map(const std::string& path, NpyMap& map) {
  std::size_t shape[2] = {};
  std::vector<double> values;
  std::string error = read_float64_npy(path, 2, path + " is not a 2-D float64 .npy file", shape, values);
  if (!error.empty()) return error;
  map = NpyMap{static_cast<int>(shape[0]), static_cast<int>(shape[1]), std::move(values)};
  return {};
}

std::string read_npy_vector(const std::string& path, std::vector<double>& values) {
  std::size_t shape[2] = {};
  std::vector<double> read;
  std::string error = read_float64_npy(path, 1, path + " is not a 1-D float64 .npy file", shape, read);
  if (!error.empty()) return error;
  values = std::move(read);
  return {};
}

}  // namespace ombrisk
