/*
 * Forwards crc32_update to crc32_bytes unchanged, with no wide-multiply path.
 */
#include "datafile/crc32.h"

namespace ombrisk {

std::uint32_t crc32_update(std::uint32_t crc, const void* data, std::size_t size) {
  return crc32_bytes(crc, data, size);
}

}  // namespace ombrisk
