// Zip archives whose members are stored as they are (no compression), as
// NumPy's savez writes them: the container of the state file. Writing is
// deterministic (a fixed time stamp, members in the order given), so the same
// contents give the same bytes on every platform.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace ombrisk {

// One member: its name and its bytes, in pieces written one after another
// (a header and the array it describes need not be copied together).
struct ZipMemberPieces {
  std::string name;
  std::vector<std::span<const char>> pieces;
};

// The whole archive through a FileReplacement: `path` keeps its old contents
// unless every byte was written. False when it could not be written, or when
// a member or the archive is too large for a zip without its 64-bit
// extension (4 GiB), which no state comes near.
bool write_stored_zip(const std::string& path, const std::vector<ZipMemberPieces>& members);

struct ZipMember {
  std::string name;
  std::string_view data;  // within the archive's bytes
};

// The members of an archive held in memory, by its central directory. Empty
// when the archive is sound; otherwise why not: no end record, a record cut
// short or out of place, a compressed member, a checksum that does not match.
std::string read_stored_zip(std::string_view archive, std::vector<ZipMember>& members);

// Bytes of an archive that were read into memory of their own rather than
// into its image: the tail of one member's data, with the checksum of that
// whole member as it was taken while they were read.
struct ZipHole {
  std::size_t at = 0;
  std::size_t size = 0;
  std::uint32_t member_crc = 0;
};

// As above for an image whose bytes [hole.at, hole.at + hole.size) are
// elsewhere: the member whose data ends with them gets only its data before
// them, and any record that reaches into them makes the archive damaged.
std::string read_stored_zip(std::string_view archive, std::vector<ZipMember>& members,
                            const ZipHole& hole);

enum class WholeFileRead { ok, cannot_open, too_large, failed };

// A file's bytes in one block that is not cleared before the file is read
// into it (a state is several megabytes: clearing would cost as much again).
struct FileBytes {
  std::unique_ptr<char[]> data;
  std::size_t size = 0;
  std::size_t capacity = 0;  // a block kept from an earlier read is used again
  std::string_view view() const { return {data.get(), size}; }
};

// The whole of a file into `bytes`, refusing one longer than `max_size`.
WholeFileRead read_whole_file(const std::string& path, std::size_t max_size, FileBytes& bytes);

}  // namespace ombrisk
