// The table of model fields as ombrisk-batch shows it: the JSON of
// --list-fields and the field list under --set in --help.
#pragma once

#include <cstddef>
#include <string>

namespace ombrisk::batch {

// {"fields": [{"name", "group", "kind", "meaning", "start", "allowed",
// "data_file", "set_with"}, ...]} in the table's order, one field a line.
// "set_with" is "--set" for the fields set by name, else the action that sets
// the field ("--border"); "start" is the value every run starts from.
std::string field_listing_json();

// The description of --set in --help: its lines after the first column,
// which `indent` spaces stand for, each at most `width` characters long.
std::string set_action_help(std::size_t indent, std::size_t width);

}  // namespace ombrisk::batch
