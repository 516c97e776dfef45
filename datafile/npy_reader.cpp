#include "datafile/npy_reader.h"

#include <bit>
#include <cstdint>
#include <cstring>
#include <regex>

#include "datafile/input_file.h"

namespace ombrisk {

namespace {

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
    if (bytes.size() > kLargest) return false;
  }
}

}  // namespace

std::string read_npy_map(const std::string& path, NpyMap& map) {
  std::string bytes;
  if (!read_all(path, bytes)) return "cannot read " + path;
  const std::string what = path + " is not a 2-D float64 .npy file";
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
  static const std::regex descr(R"('descr'\s*:\s*'<f8')"), order(R"('fortran_order'\s*:\s*False)"),
      shape(R"('shape'\s*:\s*\(\s*(\d+)\s*,\s*(\d+)\s*,?\s*\))");
  std::smatch dims;
  if (!std::regex_search(header, descr) || !std::regex_search(header, order) ||
      !std::regex_search(header, dims, shape)) {
    return what;
  }
  if (dims[1].length() > 6 || dims[2].length() > 6) return path + ": the map is too large";
  const int rows = std::stoi(dims[1]), cols = std::stoi(dims[2]);
  const std::size_t count = static_cast<std::size_t>(rows) * static_cast<std::size_t>(cols);
  const std::size_t data = start + header_len;
  if (bytes.size() != data + count * sizeof(double)) return path + ": the data do not fill the shape";
  std::vector<double> values(count);
  for (std::size_t i = 0; i < count; ++i) {
    std::uint64_t u = 0;
    for (int b = 7; b >= 0; --b) u = u << 8 | static_cast<unsigned char>(bytes[data + 8 * i + b]);
    values[i] = std::bit_cast<double>(u);
  }
  map = NpyMap{rows, cols, std::move(values)};
  return {};
}

}  // namespace ombrisk
