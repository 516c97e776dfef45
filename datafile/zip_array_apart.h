// Reading a state file at about the cost of reading its bytes: nearly all of
// it is one array (the lattice's p), which is read straight into memory of
// its own instead of being read and then copied, and whose checksum is taken
// a block at a time while the block is still in the cache.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "datafile/zip_archive.h"

namespace ombrisk {

// The stored zip at `path` (at most `max_size` bytes) in one pass: the items
// of the .npy member `name` (8 bytes each, little-endian), after its header,
// into `numbers`, and every other byte into `image` at its own offset;
// `hole` says where the numbers were, for read_stored_zip. False when the
// file is not laid out as the state file's writer lays it out (the member's
// header within the first block, whole items, a little-endian processor) or
// could not be read to its end: the caller then reads it the ordinary way,
// which also says what is wrong with it.
bool read_zip_with_array_apart(const std::string& path, std::size_t max_size, std::string_view name,
                               FileBytes& image, std::vector<double>& numbers, ZipHole& hole);

}  // namespace ombrisk
