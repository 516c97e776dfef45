/*
 * Writes and reads the headers of NumPy .npy arrays. The writer builds the header dictionary as a
 * Python literal for a C-order array and pads it so the data starts on a 64-byte boundary.
 * npy_header_around can reserve extra room so that a later, longer dictionary fits in the same
 * bytes. The reader checks the magic and version, reads the dictionary's length, then parses it
 * with small helpers that share a moving offset. Last it checks the data's length against the type
 * and shape; npy_item_size knows three type codes.
 */
#include "datafile/npy_array.h"

#include <algorithm>
#include <cctype>
#include <limits>
#include <utility>

namespace ombrisk {

namespace {

constexpr std::size_t kAlignment = 64;

void skip_space(std::string_view s, std::size_t& at) {
  while (at < s.size() && (s[at] == ' ' || s[at] == '\t' || s[at] == '\n')) ++at;
}

// Whitespace is skipped even when the character then does not match, so `at` may move on a false
// return.
bool take(std::string_view s, std::size_t& at, char c) {
  skip_space(s, at);
  if (at >= s.size() || s[at] != c) return false;
  ++at;
  return true;
}

// A quoted Python string literal, without escapes (none of the keys or
// type codes has one).
bool quoted(std::string_view s, std::size_t& at, std::string& out) {
  skip_space(s, at);
  if (at >= s.size() || (s[at] != '\'' && s[at] != '"')) return false;
  const char q = s[at++];
  // The first quote of the same kind closes the literal, as no escapes are read.
  const std::size_t close = s.find(q, at);
  if (close == std::string_view::npos) return false;
  out.assign(s.substr(at, close - at));
  at = close + 1;
  return true;
}

// Reads non-negative integers up to ')', allowing a trailing comma, so "(3,)" gives {3} and "()"
// gives an empty shape.
bool shape_tuple(std::string_view s, std::size_t& at, std::vector<std::size_t>& shape) {
  if (!take(s, at, '(')) return false;
  shape.clear();
  for (;;) {
    skip_space(s, at);
    if (at < s.size() && s[at] == ')') return ++at, true;
    std::size_t v = 0;
    const std::size_t start = at;
    while (at < s.size() && std::isdigit(static_cast<unsigned char>(s[at]))) {
      const std::size_t d = static_cast<std::size_t>(s[at++] - '0');
      // Refuses the digit before v * 10 + d could pass the largest size_t.
      if (v > (std::numeric_limits<std::size_t>::max() - d) / 10) return false;
      v = v * 10 + d;
    }
    if (at == start) return false;
    shape.push_back(v);
    skip_space(s, at);
    if (at < s.size() && s[at] == ',') ++at;
  }
}

}  // namespace

// A zero tells callers to refuse the type.
std::size_t npy_item_size(std::string_view descr) {
  if (descr == "<f8" || descr == "<i8") return 8;
  if (descr == "<i4") return 4;
  return 0;
}

std::string npy_array_header(std::string_view descr, const std::vector<std::size_t>& shape) {
  std::string dict = "{'descr': '" + std::string(descr) + "', 'fortran_order': False, 'shape': (";
  for (std::size_t i = 0; i < shape.size(); ++i) {
    if (i > 0) dict += ", ";
    dict += std::to_string(shape[i]);
  }
  // A one-element tuple needs a trailing comma in Python, so shape {5} writes "(5,)" and {2, 3}
  // writes "(2, 3)".
  dict += shape.size() == 1 ? ",), }" : "), }";
  const std::size_t room = dict.size();
  return npy_header_around(std::move(dict), room);
}

std::string npy_header_around(std::string dict, std::size_t room) {
  constexpr std::size_t kPreamble = 10;  // magic 6, version 2, length 2
  room = std::max(room, dict.size());
  // The + 1 is for the closing newline. With a dictionary of 70 and room 70: 10 + 70 + 1 = 81
  // rounds up to 128. That gives length 118, so 47 spaces and a newline follow the dictionary.
  const std::size_t total = (kPreamble + room + 1 + kAlignment - 1) / kAlignment * kAlignment;
  const std::size_t length = total - kPreamble;
  dict.append(length - 1 - dict.size(), ' ');
  dict += '\n';
  // The length 8 is needed because the version bytes include a zero, which would end a C string.
  // Version 1.0 keeps the header length in two little-endian bytes.
  std::string header("\x93NUMPY\x01\x00", 8);
  header += static_cast<char>(length & 0xff);
  header += static_cast<char>((length >> 8) & 0xff);
  return header + dict;
}

std::string read_npy_array(std::string_view b, NpyArray& array, std::size_t data_apart) {
  if (b.size() < 10 || b.substr(0, 6) != std::string_view("\x93NUMPY", 6))
    return "not a .npy array";
  const int major = static_cast<unsigned char>(b[6]);
  std::size_t length = 0, at = 0;
  if (major == 1) {
    // Version 1 has a two-byte little-endian length at bytes 8 and 9; versions 2 and 3 have a
    // four-byte one at bytes 8 to 11.
    length = static_cast<unsigned char>(b[8]) | static_cast<std::size_t>(static_cast<unsigned char>(b[9])) << 8;
    at = 10;
  } else if ((major == 2 || major == 3) && b.size() >= 12) {
    for (int i = 3; i >= 0; --i) length = length << 8 | static_cast<unsigned char>(b[8 + i]);
    at = 12;
  } else {
    return "a .npy version this program does not read";
  }
  // Written as a subtraction so it cannot overflow; the size checks above ensure at is not past
  // the end.
  if (length > b.size() - at) return "its .npy header is cut short";
  const std::string_view dict = b.substr(at, length);
  std::size_t i = 0;
  bool have_descr = false, have_order = false, have_shape = false;
  if (!take(dict, i, '{')) return "its .npy header is damaged";
  for (;;) {
    if (take(dict, i, '}')) break;
    std::string key;
    if (!quoted(dict, i, key) || !take(dict, i, ':')) return "its .npy header is damaged";
    if (key == "descr") {
      have_descr = quoted(dict, i, array.descr);
      if (!have_descr) return "its .npy header is damaged";
    } else if (key == "fortran_order") {
      skip_space(dict, i);
      if (dict.substr(i, 4) == "True") array.fortran_order = true, i += 4;
      else if (dict.substr(i, 5) == "False") array.fortran_order = false, i += 5;
      else return "its .npy header is damaged";
      have_order = true;
    } else if (key == "shape") {
      have_shape = shape_tuple(dict, i, array.shape);
      if (!have_shape) return "its .npy header is damaged";
    } else {
      return "its .npy header has an unknown key " + key;
    }
    // The comma between entries is optional, and one before '}' is accepted.
    take(dict, i, ',');
  }
  if (!have_descr || !have_order || !have_shape) return "its .npy header lacks a key";
  const std::size_t item = npy_item_size(array.descr);
  if (item == 0) return "its type " + array.descr + " is not one this program reads";
  std::size_t count = 1;
  for (std::size_t d : array.shape) {
    // Guards count * d against overflow. A zero dimension is skipped, since dividing by it would
    // fail and count becomes 0 anyway.
    if (d != 0 && count > std::numeric_limits<std::size_t>::max() / item / d)
      return "its shape is too large";
    count *= d;
  }
  // A view into the caller's bytes, which must outlive array.data.
  array.data = b.substr(at + length);
  // Shape (2, 3) of "<f8" needs 48 bytes; with data_apart 8, only 40 of them must follow the
  // header in b.
  if (array.data.size() + data_apart != count * item) return "its data is not as long as its shape says";
  return {};
}

}  // namespace ombrisk
