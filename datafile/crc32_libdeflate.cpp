/*
 * Backs crc32_bytes with libdeflate_crc32, continuing the checksum passed in.
 */
#include <libdeflate.h>

#include "datafile/crc32.h"

namespace ombrisk {

std::uint32_t crc32_bytes(std::uint32_t crc, const void* data, std::size_t size) {
  return libdeflate_crc32(crc, data, size);
}

}  // namespace ombrisk
