// Whole arrays in NumPy's .npy format (version 1.0), as members of the state
// file: a header for an array of a given type and shape, and the header of
// an array read back.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace ombrisk {

// The header (magic, version, length, dictionary) of a C-order array of
// `descr` ("<f8", "<i4") and `shape`, padded so that the data after it
// starts on a multiple of 64 bytes.
std::string npy_array_header(std::string_view descr, const std::vector<std::size_t>& shape);

// The header around a header dictionary `dict` ("{'descr': ...}"): padded
// with spaces and a newline so that the data starts on a multiple of 64
// bytes, leaving room for a dictionary of `room` characters (at least its
// own), so that a header rewritten later with longer numbers takes the same
// bytes.
std::string npy_header_around(std::string dict, std::size_t room);

struct NpyArray {
  std::string descr;               // "<f8", "<i4", ...
  bool fortran_order = false;
  std::vector<std::size_t> shape;
  std::string_view data;           // the bytes after the header
};

// Reads the header of .npy bytes (versions 1, 2 and 3). Empty when it is
// sound and the data is exactly as long as the type and shape say;
// otherwise why not. `data_apart`: the count of the data's last bytes that
// are held elsewhere, not in `bytes`.
std::string read_npy_array(std::string_view bytes, NpyArray& array, std::size_t data_apart = 0);

// The size in bytes of one item of `descr` ("<f8" is 8), 0 when unknown.
std::size_t npy_item_size(std::string_view descr);

}  // namespace ombrisk
