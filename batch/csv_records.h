// The records of a CSV file, read one at a time from the file so that a
// large file is never held whole: cells separated by commas, a cell in
// double quotes may hold commas, quotes (doubled) and line ends; lines end in
// LF, CR or CRLF; a last line end is optional; a UTF-8 byte order mark at the
// start is skipped.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "datafile/input_file.h"

namespace ombrisk::batch {

// No manifest a person or a sweep writes comes near this; a longer record
// (such as a file of no line ends) is refused rather than read whole.
inline constexpr std::size_t kMaxCsvRecordBytes = 1024 * 1024;

class CsvRecords {
 public:
  explicit CsvRecords(InputFile& file) : file_(file) {}

  enum class Next {
    record,      // `cells` holds the next record; an empty line is one empty cell
    end,         // no more records
    too_long,    // the record is longer than kMaxCsvRecordBytes
    open_quote,  // the file ends inside a quoted cell
    read_error,
  };
  Next next(std::vector<std::string>& cells);

 private:
  // The next byte, or -1 at the end (or -2 when reading failed).
  int get();
  int peek();

  InputFile& file_;
  std::string buffer_;
  std::size_t pos_ = 0;
  bool at_end_ = false;
  bool failed_ = false;
  bool started_ = false;
};

}  // namespace ombrisk::batch
