#include "datafile/zip_array_apart.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <filesystem>

#include "datafile/crc32.h"
#include "datafile/input_file.h"

namespace ombrisk {

namespace {

// The local headers and the array's header are looked for in this much of
// the file's start; a state's description is a few kilobytes.
constexpr std::size_t kFirstBlock = 64 * 1024;
// Read, then checksummed while it is still in the processor's L2 cache.
constexpr std::size_t kBlock = 256 * 1024;
constexpr std::uint32_t kLocalSignature = 0x04034b50;
constexpr std::size_t kLocalSize = 30;

std::uint32_t get16(const char* p) {
  return static_cast<unsigned char>(p[0]) | static_cast<unsigned char>(p[1]) << 8;
}
std::uint32_t get32(const char* p) { return get16(p) | get16(p + 2) << 16; }

bool read_fully(InputFile& in, char* data, std::size_t size) {
  while (size > 0) {
    const std::int64_t n = in.read_some(data, size);
    if (n <= 0) return false;
    data += n;
    size -= static_cast<std::size_t>(n);
  }
  return true;
}

}  // namespace

bool read_zip_with_array_apart(const std::string& path, std::size_t max_size, std::string_view name,
                               FileBytes& image, std::vector<double>& numbers, ZipHole& hole) {
  if constexpr (std::endian::native != std::endian::little) return false;
  InputFile in;
  if (!in.open(path)) return false;
  std::error_code ec;
  const std::uintmax_t length = std::filesystem::file_size(
      std::filesystem::path(std::u8string(path.begin(), path.end())), ec);
  if (ec || length > max_size || length == 0) return false;
  const auto size = static_cast<std::size_t>(length);
  if (!image.data || image.capacity < size) {
    image.data = std::make_unique_for_overwrite<char[]>(size);
    image.capacity = size;
  }
  image.size = 0;
  char* const a = image.data.get();
  const std::size_t first = std::min(size, kFirstBlock);
  if (!read_fully(in, a, first)) return false;

  // The members' local headers, one after another, up to the array's.
  std::size_t at = 0, data_at = 0, member_end = 0;
  for (;;) {
    if (at + kLocalSize > first || get32(a + at) != kLocalSignature) return false;
    const std::uint32_t flags = get16(a + at + 6), method = get16(a + at + 8);
    const std::size_t packed = get32(a + at + 18), stored = get32(a + at + 22);
    const std::size_t name_size = get16(a + at + 26);
    // Bit 3: the sizes come after the data, so the next header cannot be found.
    if ((flags & 8) != 0 || method != 0 || packed != stored) return false;
    data_at = at + kLocalSize + name_size + get16(a + at + 28);
    member_end = data_at + stored;
    if (data_at > first || member_end > size) return false;
    if (std::string_view(a + at + kLocalSize, name_size) == name) break;
    at = member_end;
  }
  // The array's header (.npy version 1, as the writer makes it).
  if (data_at + 10 > first || std::memcmp(a + data_at, "\x93NUMPY\x01", 7) != 0) return false;
  const std::size_t numbers_at = data_at + 10 + get16(a + data_at + 8);
  if (numbers_at > first || numbers_at > member_end || (member_end - numbers_at) % 8 != 0)
    return false;

  const std::size_t bytes = member_end - numbers_at;
  // Cleared only when its size changes: a sweep's loads are all one size.
  numbers.resize(bytes / 8);
  char* const out = reinterpret_cast<char*>(numbers.data());
  const std::size_t early = std::min(first, member_end) - numbers_at;  // read with the first block
  if (early > 0) std::memcpy(out, a + numbers_at, early);
  std::uint32_t crc = crc32_update(0, a + data_at, numbers_at - data_at + early);
  for (std::size_t done = early; done < bytes;) {
    const std::size_t n = std::min(kBlock, bytes - done);
    if (!read_fully(in, out + done, n)) return false;
    crc = crc32_update(crc, out + done, n);
    done += n;
  }
  const std::size_t rest = std::max(first, member_end);
  char beyond;
  if (!read_fully(in, a + rest, size - rest) || in.read_some(&beyond, 1) != 0) return false;
  image.size = size;
  hole = {numbers_at, bytes, crc};
  return true;
}

}  // namespace ombrisk
