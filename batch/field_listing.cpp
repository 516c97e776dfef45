/*
 * Builds two texts from the model's field table: the JSON of every model_fields() entry and the
 * word-wrapped --set help over settable_fields(). Both walk their table in its order and assemble
 * the text by hand.
 */
#include "batch/field_listing.h"

#include <string_view>
#include <vector>

#include "model/fields.h"

namespace ombrisk::batch {

namespace {

std::string json_string(std::string_view text) {
  std::string out = "\"";
  for (char c : text) {
    // Only quotes and backslashes are escaped; other characters pass unchanged.
    if (c == '"' || c == '\\') out += '\\';
    out += c;
  }
  return out + "\"";
}

// The action that sets a placement field: --border for border.
std::string set_with(const SettableField& f) {
  // A placement field is set by the action of its own name, e.g. border gives "--border".
  return f.group == FieldGroup::placement ? "--" + std::string(f.name) : "--set";
}

}  // namespace

std::string field_listing_json() {
  std::string j = "{\"fields\": [";
  bool first = true;
  for (const SettableField& f : model_fields()) {
    // The comma goes before every entry but the first, so none trails.
    j += first ? "\n  " : ",\n  ";
    first = false;
    j += "{\"name\": " + json_string(f.name) + ", \"group\": " +
         json_string(field_group_name(f.group)) + ", \"kind\": " +
         json_string(field_kind_name(f.kind)) + ", \"meaning\": " + json_string(f.meaning) +
         ", \"start\": " + field_start_text(f) +
         ", \"allowed\": " + json_string(field_allowed_text(f)) +
         ", \"data_file\": " + (f.in_data_file ? "true" : "false") +
         ", \"varies\": " + json_string(field_varies_name(f.varies)) +
         ", \"set_with\": " + json_string(set_with(f)) + "}";
  }
  return j + "\n]}\n";
}

std::string set_action_help(std::size_t indent, std::size_t width) {
  // A flag's "(0 or 1)" stays on the line of its name.
  std::vector<std::string> words = {"set", "one", "field:"};
  for (const SettableField& f : settable_fields()) {
    words.push_back(std::string(f.name) + (f.kind == FieldKind::flag ? " (0 or 1)," : ","));
  }
  // Drops the comma after the last field name, e.g. "x," becomes "x".
  words.back().pop_back();
  std::string out;
  std::size_t line = indent;
  for (const std::string& word : words) {
    // A word wraps when it and its space would pass `width`: with indent 20, width 80 and line at
    // 75, "abc," fits, since 75 + 1 + 4 = 80.
    if (line > indent && line + 1 + word.size() > width) {
      out += '\n';
      out.append(indent, ' ');
      line = indent;
    } else if (line > indent) {
      out += ' ';
      ++line;
    }
    out += word;
    line += word.size();
  }
  return out + "\n";
}

}  // namespace ombrisk::batch
