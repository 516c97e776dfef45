// A small JSON reader for the files this program writes itself (the state
// file's description): objects, arrays, strings, numbers, true, false, null.
// Numbers are read in the "C" conventions, whatever the locale.
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace ombrisk {

struct JsonValue {
  enum class Kind { null, boolean, number, string, array, object };
  Kind kind = Kind::null;
  bool boolean = false;
  double number = 0.0;
  bool integral = false;    // a number written without point or exponent
  long long integer = 0;    // its value when integral and in range
  std::string text;         // a string
  std::vector<JsonValue> items;
  std::vector<std::pair<std::string, JsonValue>> members;

  // The member named `key` of an object, nullptr when there is none.
  const JsonValue* find(std::string_view key) const;
};

// Parses the whole text; empty when it is one sound JSON value, otherwise
// why not, with the byte offset.
std::string parse_json(std::string_view text, JsonValue& value);

}  // namespace ombrisk
