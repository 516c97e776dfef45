// The one table of the model fields a user sets: the parameters, the display
// settings and the placement settings, each with its meaning, its check and
// whether the data file keeps it. Every other list is made from it:
// ombrisk-batch's --set and --list-fields, manifest columns, the summary and
// the recordings' JSON, the Python attributes and their docstrings, the docs'
// table and the sweeps' parameters. A new parameter is one row here.
#pragma once

#include <span>
#include <string>
#include <string_view>

#include "model/model_state.h"

namespace ombrisk {

enum class FieldKind {
  real,   // any finite double
  spread,  // a finite double, 0 or more
  flag,   // 0 or 1
  whole,  // a whole number in the int range
};

enum class FieldGroup {
  parameter,  // the physics of the time step and the flux
  display,    // what the picture shows, kept by the step
  placement,  // random placement; set by its own commands, never by name
};

// Whether a field may also be given as an array: one value per stoma, or a
// (rows, cols) map with one per cell.
enum class FieldVaries {
  no,
  by_stoma,
  by_cell,
};

struct SettableField {
  std::string_view name;  // the model's own name, e.g. "kepi"
  FieldKind kind;
  FieldGroup group;
  bool in_data_file;        // written by the data file writer and read back
  FieldVaries varies;
  std::string_view meaning;  // one line, for --help, --list-fields, docstrings
  double (*get)(const ModelState&);
  void (*put)(ModelState&, double);  // unchecked: use set_field
};

// Every row of the table: the fields set by name, then the placement settings.
std::span<const SettableField> model_fields();

// The fields set by name (--set, Python attributes, manifest columns, the
// summary's and the JSON's parameters), in the order --help lists them: every
// row but the placement settings, which placement checks against the lattice
// (--border, --spacing, the Stomata dialog).
std::span<const SettableField> settable_fields();

// nullptr for a name that is not among settable_fields().
const SettableField* find_field(std::string_view name);

// Empty when `value` is accepted for the field, otherwise why not
// ("not a number", "offset_from_mean must be 0 or 1").
std::string field_value_error(const SettableField& field, double value);

// Sets the field when the value is accepted; otherwise returns the reason and
// leaves the model as it was.
std::string set_field(ModelState& m, const SettableField& field, double value);

// The names of the fields that may vary so, joined by ", ".
std::string varying_field_names(FieldVaries varies);

// The settable names joined by ", ", for usage texts and messages.
std::string field_names();

// The field's value in the model start_up_model makes, which every front-end
// starts from.
double field_start_value(const SettableField& field);

// field_start_value as the shortest text that reads back as the same double
// ("0.1", "-5", "0.9955255179295146"); no locale.
std::string field_start_text(const SettableField& field);

// What field_value_error accepts, in words: "any finite number", "0 or 1".
std::string_view field_allowed_text(const SettableField& field);

// "real", "flag", "whole"; "parameter", "display", "placement".
std::string_view field_kind_name(FieldKind kind);
std::string_view field_group_name(FieldGroup group);
// "no", "by stoma", "by cell".
std::string_view field_varies_name(FieldVaries varies);

}  // namespace ombrisk
