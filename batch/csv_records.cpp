/*
 * Splits a CSV stream into records one at a time, pulling 64 kB blocks from the InputFile into
 * buffer_ and handing out bytes through peek() and get(). next() is the only public entry: on its
 * first call it drops a UTF-8 byte order mark, then gathers cells until a line end or the end of
 * input. buffer_, pos_, at_end_, failed_ and started_ carry over between calls, so one object
 * reads its file's records in order.
 */
#include "batch/csv_records.h"

namespace ombrisk::batch {

namespace {

constexpr std::size_t kBlock = 64 * 1024;

bool all_blank(const std::string& s) { return s.find_first_not_of(" \t") == std::string::npos; }

}  // namespace

int CsvRecords::peek() {
  if (pos_ == buffer_.size()) {
    // Once the end or a failure is seen, later calls repeat it without reading again.
    if (at_end_) return failed_ ? -2 : -1;
    buffer_.resize(kBlock);
    const std::int64_t n = file_.read_some(buffer_.data(), kBlock);
    pos_ = 0;
    buffer_.resize(n > 0 ? static_cast<std::size_t>(n) : 0);
    if (n <= 0) {
      at_end_ = true;
      failed_ = n < 0;
      return failed_ ? -2 : -1;
    }
  }
  // Bytes above 127 come out as 128 to 255, never colliding with -1 or -2.
  return static_cast<unsigned char>(buffer_[pos_]);
}

int CsvRecords::get() {
  const int c = peek();
  if (c >= 0) ++pos_;
  return c;
}

CsvRecords::Next CsvRecords::next(std::vector<std::string>& cells) {
  if (!started_) {
    started_ = true;
    // A byte order mark, as some spreadsheets write, is no part of the first
    // column's name.
    static const char kBom[] = "\xEF\xBB\xBF";
    std::size_t matched = 0;
    while (matched < 3 && peek() == static_cast<unsigned char>(kBom[matched])) {
      get();
      ++matched;
    }
    // For "\xEF\xBB" followed by 'x', two bytes are put back at pos_ and read as text.
    if (matched != 0 && matched != 3) {
      // Not a mark after all: those bytes belong to the first cell.
      buffer_.insert(pos_, kBom, matched);
    }
  }
  cells.clear();
  std::string cell;
  bool quoted = false;
  bool has_content = false;
  std::size_t size = 0;
  for (;;) {
    const int got = get();
    if (got == -2) return Next::read_error;
    if (got == -1) {
      if (quoted) return Next::open_quote;
      // Input ending right after a line end gives end, not an extra empty record; "a," at the end
      // still gives "a" and "".
      if (!has_content && cell.empty()) return Next::end;
      cells.push_back(std::move(cell));
      return Next::record;
    }
    if (++size > kMaxCsvRecordBytes) return Next::too_long;
    const char c = static_cast<char>(got);
    if (quoted) {
      if (c != '"') {
        cell += c;
      } else if (peek() == '"') {
        get();
        ++size;
        cell += '"';
      } else {
        quoted = false;
      }
      continue;
    }
    // A quote opens a quoted cell only after blanks, which are dropped; elsewhere it is plain
    // text, and text after a closing quote is appended.
    if (c == '"' && all_blank(cell)) {
      cell.clear();
      quoted = true;
      has_content = true;
    } else if (c == ',') {
      cells.push_back(std::move(cell));
      cell.clear();
      has_content = true;
    } else if (c == '\n' || c == '\r') {
      // CRLF counts as one line end; a lone CR ends a line too.
      if (c == '\r' && peek() == '\n') get();
      cells.push_back(std::move(cell));
      return Next::record;
    } else {
      cell += c;
      has_content = true;
    }
  }
}

}  // namespace ombrisk::batch
