/*
 * Implements the "C"-locale number readers over scan_c_double and scan_c_integer, and
 * shortest_text over std::to_chars. Each reader first skips leading white space with skip_space,
 * then hands the scanner a [start, last) range, so it never reads past the string's end. The two
 * c_scan functions move pos and report whether anything was consumed.
 */
#include "datafile/c_text.h"

#include "datafile/c_number_scan.h"

#include <charconv>
#include <string>

namespace ombrisk {

namespace {

// Stops at last, so an all-space text gives last and the scanner then sees an empty range.
const char* skip_space(const char* p, const char* last) {
  while (p != last && is_c_space(*p)) ++p;
  return p;
}

}  // namespace

std::string shortest_text(double v) {
  char buf[32];  // the longest shortest form, "-2.2250738585072014e-308", has 24
  const auto [end, ec] = std::to_chars(buf, buf + sizeof buf, v);
  // If to_chars reports an error the text is "nan" rather than a partial buffer.
  return ec == std::errc{} ? std::string(buf, end) : std::string("nan");
}

double c_atof(std::string_view text) {
  const char* const last = text.data() + text.size();
  double value = 0.0;
  // The end pointer is dropped; value starts at 0.0 so a text without a number gives 0.0.
  scan_c_double(skip_space(text.data(), last), last, value);
  return value;
}

int c_atoi(std::string_view text) {
  const char* const last = text.data() + text.size();
  // Base 10, unlike c_scan_int's base 0, so "010" reads as ten.
  return integer_clamped_to_int(scan_c_integer(skip_space(text.data(), last), last, 10));
}

std::string_view first_chars(std::string_view text, std::size_t limit) {
  return text.substr(0, limit);
}

bool c_scan_int(const std::string& text, std::size_t& pos, int& value) {
  // Returns before forming a pointer beyond the text when pos is at or past its end.
  if (pos >= text.size()) return false;
  const char* const last = text.data() + text.size();
  const char* const start = skip_space(text.data() + pos, last);
  const ScannedInteger n = scan_c_integer(start, last, 0);
  // The scanner's end equals start when nothing was consumed, so value and pos stay untouched.
  if (n.end == start) return false;
  value = integer_clamped_to_int(n);
  pos = static_cast<std::size_t>(n.end - text.data());
  return true;
}

bool c_scan_double(const std::string& text, std::size_t& pos, double& value) {
  if (pos >= text.size()) return false;
  const char* const last = text.data() + text.size();
  const char* const start = skip_space(text.data() + pos, last);
  const char* const end = scan_c_double(start, last, value);
  if (end == start) return false;
  pos = static_cast<std::size_t>(end - text.data());
  return true;
}

}  // namespace ombrisk
