// The CRC-32 of zip archives (the polynomial 0xEDB88320, reflected), as
// libdeflate or zlib compute it. Where libdeflate is found it does the work
// with the processor's carry-less multiply; elsewhere a table-driven loop
// gives the same value. On x86-64 processors with AVX-512 and its wide
// carry-less multiply, long pieces are folded 256 bytes a round.
#pragma once

#include <cstddef>
#include <cstdint>

namespace ombrisk {

// The checksum of `size` bytes, continued from `crc` (0 for a new one).
std::uint32_t crc32_update(std::uint32_t crc, const void* data, std::size_t size);

// The same by libdeflate or the table loop alone, without the wide
// multiply of the x86-64 path (which uses it for short pieces and the end).
std::uint32_t crc32_bytes(std::uint32_t crc, const void* data, std::size_t size);

}  // namespace ombrisk
