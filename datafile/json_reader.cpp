/*
 * Parses a whole text into a tree of JsonValue by recursive descent. parse_json resets the value
 * and hands the text to a Parser; run reads one value, then allows only whitespace after it. The
 * value, object, array, string and number methods all advance one shared byte offset. On failure
 * they record a reason, which run joins with the offset where parsing stopped. Nesting is capped,
 * so deep input fails instead of recursing without bound. Numbers go to a "C" scanner, and whole
 * numbers are also kept exactly when they fit a long long.
 */
#include "datafile/json_reader.h"

#include <charconv>

#include "datafile/c_number_scan.h"

namespace ombrisk {

// A linear search in member order; when an object repeats a key, the first member wins.
const JsonValue* JsonValue::find(std::string_view key) const {
  for (const auto& [name, v] : members)
    if (name == key) return &v;
  return nullptr;
}

namespace {

// The outermost value has depth 0, so a value at depth 65 fails while one at depth 64 is still
// read.
constexpr int kMaxDepth = 64;

class Parser {
 public:
  explicit Parser(std::string_view s) : s_(s) {}

  std::string run(JsonValue& v) {
    // For "[1," this gives "cut short at byte 3": the comma sends array back to value, which finds
    // the text ended at offset 3.
    if (!value(v, 0)) return error_ + " at byte " + std::to_string(at_);
    space();
    if (at_ != s_.size()) return "text after the JSON value at byte " + std::to_string(at_);
    return {};
  }

 private:
  void space() {
    while (at_ < s_.size() && (s_[at_] == ' ' || s_[at_] == '\t' || s_[at_] == '\n' || s_[at_] == '\r'))
      ++at_;
  }
  // Returns false so callers can write return fail(...). A later call overwrites the reason, as
  // object's key check does after string has failed.
  bool fail(const char* why) {
    error_ = why;
    return false;
  }
  // Only the word's own bytes are compared, so "truex" reads true and run then reports text after
  // the value at byte 4.
  bool word(std::string_view w) {
    if (s_.substr(at_, w.size()) != w) return fail("an unknown word");
    at_ += w.size();
    return true;
  }

  // Any first byte not listed is tried as a number, so a stray letter ends as "a value expected".
  bool value(JsonValue& v, int depth) {
    if (depth > kMaxDepth) return fail("too deeply nested");
    space();
    if (at_ >= s_.size()) return fail("cut short");
    switch (s_[at_]) {
      case '{': return object(v, depth);
      case '[': return array(v, depth);
      case '"': v.kind = JsonValue::Kind::string; return string(v.text);
      case 't': v.kind = JsonValue::Kind::boolean; v.boolean = true; return word("true");
      case 'f': v.kind = JsonValue::Kind::boolean; v.boolean = false; return word("false");
      case 'n': v.kind = JsonValue::Kind::null; return word("null");
      default: return number(v);
    }
  }

  bool object(JsonValue& v, int depth) {
    v.kind = JsonValue::Kind::object;
    ++at_;
    space();
    // An empty object closes here; a trailing comma, as in {"a":1,}, fails later at the key check.
    if (at_ < s_.size() && s_[at_] == '}') return ++at_, true;
    for (;;) {
      space();
      std::string key;
      if (at_ >= s_.size() || s_[at_] != '"' || !string(key)) return fail("a key expected");
      space();
      if (at_ >= s_.size() || s_[at_] != ':') return fail("':' expected");
      ++at_;
      JsonValue member;
      if (!value(member, depth + 1)) return false;
      // Members keep the text's order, and duplicate keys are all kept.
      v.members.emplace_back(std::move(key), std::move(member));
      space();
      if (at_ < s_.size() && s_[at_] == ',') { ++at_; continue; }
      if (at_ < s_.size() && s_[at_] == '}') return ++at_, true;
      return fail("',' or '}' expected");
    }
  }

  bool array(JsonValue& v, int depth) {
    v.kind = JsonValue::Kind::array;
    ++at_;
    space();
    // A trailing comma, as in [1,], fails in value, because ']' is tried as a number.
    if (at_ < s_.size() && s_[at_] == ']') return ++at_, true;
    for (;;) {
      JsonValue item;
      if (!value(item, depth + 1)) return false;
      v.items.push_back(std::move(item));
      space();
      if (at_ < s_.size() && s_[at_] == ',') { ++at_; continue; }
      if (at_ < s_.size() && s_[at_] == ']') return ++at_, true;
      return fail("',' or ']' expected");
    }
  }

  // Escapes other than \uXXXX beyond ASCII are kept; \u below 0x80 becomes
  // its character, any other \u is refused (this program never writes one).
  bool string(std::string& out) {
    // The caller has already seen the opening quote, which this steps over.
    ++at_;
    out.clear();
    while (at_ < s_.size()) {
      const char c = s_[at_++];
      if (c == '"') return true;
      // Raw bytes from 0x80 up pass through unchanged, so UTF-8 text is copied as it stands.
      if (static_cast<unsigned char>(c) < 0x20) return fail("a control character in a string");
      if (c != '\\') { out += c; continue; }
      if (at_ >= s_.size()) break;
      const char e = s_[at_++];
      switch (e) {
        case '"': case '\\': case '/': out += e; break;
        case 'b': out += '\b'; break;
        case 'f': out += '\f'; break;
        case 'n': out += '\n'; break;
        case 'r': out += '\r'; break;
        case 't': out += '\t'; break;
        case 'u': {
          unsigned code = 0;
          if (at_ + 4 > s_.size()) return fail("cut short");
          const auto r = std::from_chars(s_.data() + at_, s_.data() + at_ + 4, code, 16);
          if (r.ptr != s_.data() + at_ + 4 || code >= 0x80) return fail("an escape this reader does not take");
          out += static_cast<char>(code);
          at_ += 4;
          break;
        }
        default: return fail("a bad escape");
      }
    }
    return fail("a string cut short");
  }

  // Collects a loose run of digits, signs, points and exponents, then requires scan_c_double to
  // consume all of it; a leftover byte means a malformed number.
  bool number(JsonValue& v) {
    v.kind = JsonValue::Kind::number;
    const std::size_t start = at_;
    if (at_ < s_.size() && s_[at_] == '-') ++at_;
    bool integral = true;
    while (at_ < s_.size()) {
      const char c = s_[at_];
      if (c >= '0' && c <= '9') { ++at_; continue; }
      // Any of these marks the number non-integral, so "1e3" has integral false though its value
      // is whole.
      if (c == '.' || c == 'e' || c == 'E' || c == '+' || c == '-') { integral = false; ++at_; continue; }
      break;
    }
    const std::string_view text = s_.substr(start, at_ - start);
    if (text.empty() || text == "-") return fail("a value expected");
    const char* end = scan_c_double(text.data(), text.data() + text.size(), v.number);
    if (end != text.data() + text.size()) return fail("a malformed number");
    v.integral = integral;
    if (integral) {
      // "9223372036854775808" is out of range for long long, so integral turns false while number
      // still holds the double.
      const auto r = std::from_chars(text.data(), text.data() + text.size(), v.integer);
      if (r.ec != std::errc()) v.integral = false;
    }
    return true;
  }

  std::string_view s_;
  std::size_t at_ = 0;
  std::string error_;
};

}  // namespace

std::string parse_json(std::string_view text, JsonValue& value) {
  // Starting from a default value keeps members and items from an earlier parse from being
  // appended to.
  value = JsonValue{};
  return Parser(text).run(value);
}

}  // namespace ombrisk
