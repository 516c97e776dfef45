/*
 * Writes and reads zip archives of uncompressed members, and reads a whole file into one reusable
 * block. write_stored_zip streams each member's local header and data through a FileReplacement
 * while building the central directory in memory, then appends the directory and end record and
 * commits. read_stored_zip goes the other way: it finds the end record from the back, walks the
 * central directory, checks each local header against it and returns views into the archive's
 * bytes once their CRC-32 matches. The ZipHole form lets one member's tail live elsewhere, with
 * its checksum supplied by the caller.
 */
#include "datafile/zip_archive.h"

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <limits>

#include "datafile/crc32.h"
#include "datafile/file_replace.h"
#include "datafile/input_file.h"

namespace ombrisk {

namespace {

constexpr std::uint32_t kLocalSignature = 0x04034b50;
constexpr std::uint32_t kCentralSignature = 0x02014b50;
constexpr std::uint32_t kEndSignature = 0x06054b50;
constexpr std::size_t kLocalSize = 30;
constexpr std::size_t kCentralSize = 46;
constexpr std::size_t kEndSize = 22;
constexpr std::uint16_t kVersionNeeded = 20;
// DOS date layout: years since 1980 from bit 9, month in bits 5 to 8, day in bits 0 to 4.
constexpr std::uint16_t kDosDate = (0 << 9) | (1 << 5) | 1;  // 1980-01-01, the zip epoch
// 0xffffffff in a size or offset field means the real value is in the 64-bit extension, so writing
// refuses to reach it and reading reports it.
constexpr std::uint64_t kLimit32 = 0xffffffffu;

// Zip fields are little-endian: low byte first.
void put16(std::string& s, std::uint32_t v) {
  s += static_cast<char>(v & 0xff);
  s += static_cast<char>((v >> 8) & 0xff);
}
void put32(std::string& s, std::uint32_t v) {
  put16(s, v & 0xffff);
  put16(s, v >> 16);
}

// No bounds check: the caller must know that bytes at and after `at` exist.
std::uint32_t get16(std::string_view s, std::size_t at) {
  return static_cast<unsigned char>(s[at]) | static_cast<unsigned char>(s[at + 1]) << 8;
}
std::uint32_t get32(std::string_view s, std::size_t at) {
  return get16(s, at) | get16(s, at + 2) << 16;
}

// The fields a local header and a central record share, from "version needed" on.
void put_common(std::string& s, std::uint32_t crc, std::uint32_t size, std::size_t name_size) {
  put16(s, kVersionNeeded);
  put16(s, 0);  // flags
  put16(s, 0);  // stored
  put16(s, 0);  // time
  put16(s, kDosDate);
  put32(s, crc);
  put32(s, size);  // compressed
  put32(s, size);  // uncompressed
  put16(s, static_cast<std::uint32_t>(name_size));
  put16(s, 0);  // extra field
}

}  // namespace

bool write_stored_zip(const std::string& path, const std::vector<ZipMemberPieces>& members) {
  std::string central;
  std::uint64_t offset = 0;
  FileReplacement file(path);
  // The end record counts members in 16 bits, hence at most 0xffff.
  if (!file.ok() || members.size() > 0xffff) return false;
  for (const ZipMemberPieces& m : members) {
    // CRC and size run over the pieces in order, so a header and its array in separate spans
    // checksum as one member.
    std::uint32_t crc = 0;
    std::uint64_t size = 0;
    for (std::span<const char> piece : m.pieces) {
      crc = crc32_update(crc, piece.data(), piece.size());
      size += piece.size();
    }
    // offset is where this member's local header will start; it must stay below the extension
    // marker too.
    if (size >= kLimit32 || offset >= kLimit32 || m.name.size() > 0xffff) return false;
    const auto size32 = static_cast<std::uint32_t>(size);
    std::string local;
    put32(local, kLocalSignature);
    put_common(local, crc, size32, m.name.size());
    local += m.name;
    put32(central, kCentralSignature);
    put16(central, kVersionNeeded);  // made by: MS-DOS attributes, version 2.0
    put_common(central, crc, size32, m.name.size());
    put16(central, 0);  // comment
    put16(central, 0);  // disk
    put16(central, 0);  // internal attributes
    put32(central, 0);  // external attributes
    // The directory points at the local header by the offset taken before this member is written.
    put32(central, static_cast<std::uint32_t>(offset));
    central += m.name;
    if (!file.write(local.data(), local.size())) return false;
    for (std::span<const char> piece : m.pieces)
      if (!file.write(piece.data(), piece.size())) return false;
    // E.g. member "p.npy" (5-byte name) with 800 bytes of data advances offset by 30 + 5 + 800 =
    // 835.
    offset += local.size() + size;
  }
  // offset is now where the central directory starts, which the end record stores in 32 bits.
  if (offset >= kLimit32) return false;
  std::string end;
  put32(end, kEndSignature);
  // This disk's number and the disk holding the directory: both 0 for a single-file archive.
  put16(end, 0);
  put16(end, 0);
  // Entries on this disk and in all, the same here.
  put16(end, static_cast<std::uint32_t>(members.size()));
  put16(end, static_cast<std::uint32_t>(members.size()));
  put32(end, static_cast<std::uint32_t>(central.size()));
  put32(end, static_cast<std::uint32_t>(offset));
  put16(end, 0);  // comment
  central += end;
  // commit runs only after the directory is fully written; any false return before it leaves the
  // replacement uncommitted.
  return file.write(central.data(), central.size()) && file.commit();
}

std::string read_stored_zip(std::string_view a, std::vector<ZipMember>& members) {
  // With at and size 0 the hole ends at 0, so in_hole's test from < 0 never holds and every member
  // is checksummed here.
  return read_stored_zip(a, members, ZipHole{});
}

std::string read_stored_zip(std::string_view a, std::vector<ZipMember>& members, const ZipHole& hole) {
  members.clear();
  const std::size_t hole_end = hole.at + hole.size;
  // Whether the half-open range [from, to) overlaps the hole.
  const auto in_hole = [&](std::size_t from, std::size_t to) { return from < hole_end && to > hole.at; };
  if (a.size() < kEndSize) return "too short to be a zip archive";
  // The end record is last, after a comment of at most 65535 bytes.
  std::size_t end = std::string_view::npos;
  // E.g. a 100-byte archive is searched from offset 78 down to 0; a larger one no further back
  // than 65535 comment bytes allow.
  std::size_t lowest = a.size() > kEndSize + 0xffff ? a.size() - kEndSize - 0xffff : 0;
  // The hole's bytes are not in the image, so the search does not go into them.
  if (hole.size > 0) lowest = std::max(lowest, hole_end);
  for (std::size_t at = a.size() - kEndSize + 1; at-- > lowest;) {
    // A signature counts only if its comment length reaches exactly to the end of the archive.
    if (get32(a, at) == kEndSignature && at + kEndSize + get16(a, at + 20) == a.size()) {
      end = at;
      break;
    }
  }
  if (end == std::string_view::npos) return "not a zip archive, or cut short (no end record)";
  const std::size_t count = get16(a, end + 10);
  const std::size_t dir_size = get32(a, end + 12);
  const std::size_t dir_at = get32(a, end + 16);
  // Entries on this disk must equal entries in all, and the directory must end exactly where the
  // end record begins.
  if (get16(a, end + 8) != count || dir_at > end || dir_size != end - dir_at)
    return "the zip directory is damaged or uses the 64-bit extension";
  if (in_hole(dir_at, end)) return "the zip directory is damaged";
  std::size_t at = dir_at;
  for (std::size_t i = 0; i < count; ++i) {
    if (at + kCentralSize > end || get32(a, at) != kCentralSignature)
      return "the zip directory is damaged";
    const std::uint32_t method = get16(a, at + 10);
    const std::uint32_t crc = get32(a, at + 16);
    const std::size_t packed = get32(a, at + 20);
    const std::size_t size = get32(a, at + 24);
    const std::size_t name_size = get16(a, at + 28);
    // A directory record is its fixed part plus name, extra field and comment.
    const std::size_t record = kCentralSize + name_size + get16(a, at + 30) + get16(a, at + 32);
    const std::size_t local_at = get32(a, at + 42);
    if (at + record > end) return "the zip directory is damaged";
    std::string name(a.substr(at + kCentralSize, name_size));
    at += record;
    // Method 0 is stored; a stored member's two sizes are equal.
    if (method != 0 || packed != size)
      return "member " + name + " is compressed (only stored members are read)";
    if (packed == kLimit32 || local_at == kLimit32)
      return "member " + name + " uses the 64-bit extension";
    // The local header must lie before the directory and outside the hole, and must carry the same
    // name as the directory.
    if (local_at + kLocalSize > dir_at || in_hole(local_at, local_at + kLocalSize + name_size) ||
        get32(a, local_at) != kLocalSignature ||
        a.substr(local_at + kLocalSize, get16(a, local_at + 26)) != name)
      return "member " + name + ": its local header is damaged";
    // The data follows the local header's own name and extra lengths, which may differ from the
    // directory record's.
    const std::size_t data_at = local_at + kLocalSize + get16(a, local_at + 26) + get16(a, local_at + 28);
    // Compared as size > dir_at - data_at so the sum cannot overflow.
    if (data_at > dir_at || size > dir_at - data_at) return "member " + name + " is cut short";
    std::string_view data = a.substr(data_at, size);
    std::uint32_t data_crc;
    if (in_hole(data_at, data_at + size)) {
      // The member touching the hole must start no later than the hole and end exactly where it
      // ends; only its bytes before the hole are in the image.
      if (data_at > hole.at || data_at + size != hole_end) return "member " + name + " is out of place";
      data = a.substr(data_at, hole.at - data_at);
      data_crc = hole.member_crc;
    } else {
      data_crc = crc32_update(0, data.data(), data.size());
    }
    if (data_crc != crc) return "member " + name + " is corrupt (its checksum does not match)";
    // data views `a`, so members stay valid only while the archive's bytes do.
    members.push_back({std::move(name), data});
  }
  return {};
}

WholeFileRead read_whole_file(const std::string& path, std::size_t max_size, FileBytes& bytes) {
  InputFile in;
  if (!in.open(path)) return WholeFileRead::cannot_open;
  // Sized from the file's length when it can be known (a pipe cannot), then
  // grown should it prove longer.
  std::error_code ec;
  const std::uintmax_t length = std::filesystem::file_size(
      std::filesystem::path(std::u8string(path.begin(), path.end())), ec);
  // Room for length + 1 lets the final read, which returns 0, find space without growing; an
  // unknown or too large length starts at 1 MiB.
  std::size_t room = ec || length > max_size ? std::size_t{1} << 20 : static_cast<std::size_t>(length) + 1;
  std::unique_ptr<char[]> data;
  if (bytes.data && bytes.capacity >= room) {
    data = std::move(bytes.data);
    room = bytes.capacity;
  } else {
    data = std::make_unique_for_overwrite<char[]>(room);
  }
  // Zeroed at once: data may have been moved out of bytes, which must not claim a block it no
  // longer holds.
  bytes.size = bytes.capacity = 0;
  std::size_t used = 0;
  for (;;) {
    if (used == room) {
      if (used > max_size) return WholeFileRead::too_large;
      // Doubling capped at max_size + 1: e.g. max_size 10 grows 4, 8, 11, and filling 11 bytes is
      // refused on the next pass.
      const std::size_t bigger = std::min(room * 2, max_size + 1);
      auto grown = std::make_unique_for_overwrite<char[]>(bigger);
      std::memcpy(grown.get(), data.get(), used);
      data = std::move(grown);
      room = bigger;
    }
    const std::int64_t n = in.read_some(data.get() + used, room - used);
    if (n < 0) return WholeFileRead::failed;
    if (n == 0) break;
    used += static_cast<std::size_t>(n);
  }
  // A reused block may be larger than max_size + 1, so the length is checked again here.
  if (used > max_size) return WholeFileRead::too_large;
  bytes.data = std::move(data);
  bytes.size = used;
  bytes.capacity = room;
  return WholeFileRead::ok;
}

}  // namespace ombrisk
