/*
 * One table of the model's named numeric fields, each row giving getter and setter lambdas, its
 * kind, group, whether data files carry it and how it may vary; the settable list, value checks,
 * start values and help texts all come from it. The macro turns each row into a SettableField
 * whose accessors convert to and from double. Placement rows must come last: settable_fields is
 * the prefix before them, checked at compile time, and lookup by name, value checks and name lists
 * see only that prefix.
 */
#include "model/fields.h"

#include <array>
#include <charconv>
#include <cmath>
#include <limits>

namespace ombrisk {

namespace {

// One row: the field `holder.name` of the model `m`, e.g. holder m.params.
#define OMBRISK_FIELD(kind, group, holder, name, in_data_file, varies, meaning)            \
  SettableField {                                                                          \
    #name, FieldKind::kind, FieldGroup::group, in_data_file, FieldVaries::varies, meaning, \
        [](const ModelState& m) { return static_cast<double>(holder.name); },              \
        [](ModelState& m, double v) { holder.name = static_cast<decltype(holder.name)>(v); } \
  }

constexpr bool kInDataFile = true;
constexpr bool kNotInDataFile = false;

// Order matters: the rows before the first placement row form the settable span.
constexpr std::array kFields = {
    OMBRISK_FIELD(real, parameter, m.params, kepi, kInDataFile, no,
                  "conductance between neighbouring cells"),
    OMBRISK_FIELD(real, parameter, m.params, kin, kInDataFile, by_cell,
                  "conductance between a cell and the relaxation target"),
    OMBRISK_FIELD(real, parameter, m.params, Jmax, kInDataFile, by_stoma, "upper limit of a stoma's flux J"),
    OMBRISK_FIELD(real, parameter, m.params, Jo, kInDataFile, by_stoma,
                  "a stoma's flux when its cell's p equals pminj"),
    OMBRISK_FIELD(real, parameter, m.params, a, kInDataFile, by_stoma,
                  "steepness of the flux's response to p"),
    OMBRISK_FIELD(real, parameter, m.params, pminj, kInDataFile, by_stoma,
                  "p at which a stoma's flux equals Jo"),
    OMBRISK_FIELD(real, parameter, m.params, leaf_p, kInDataFile, by_cell,
                  "the leaf's p, base of the relaxation target"),
    OMBRISK_FIELD(flag, parameter, m.params, offset_from_mean, kNotInDataFile, no,
                  "1: the relaxation target is leaf_p plus the lattice's mean p"),
    OMBRISK_FIELD(spread, parameter, m.params, j_noise_sd, kNotInDataFile, no,
                  "sd of the Gaussian term on each stoma's J every step; 0: no noise"),
    OMBRISK_FIELD(whole, parameter, m.params, noise_seed, kNotInDataFile, no,
                  "seed of the noise on J (with the step and the stoma)"),
    OMBRISK_FIELD(flag, display, m.display, auto_p_range, kNotInDataFile, no,
                  "1: every step sets the two p bounds from the lattice"),
    OMBRISK_FIELD(flag, display, m.display, auto_j_range, kNotInDataFile, no,
                  "1: every step sets the two J bounds from the stomata"),
    OMBRISK_FIELD(real, display, m.display, p_display_min, kNotInDataFile, no, "p drawn black"),
    OMBRISK_FIELD(real, display, m.display, p_display_max, kNotInDataFile, no, "p drawn white"),
    OMBRISK_FIELD(real, display, m.display, j_display_min, kNotInDataFile, no,
                  "J at the low end of the stomata's colour scale"),
    OMBRISK_FIELD(real, display, m.display, j_display_max, kNotInDataFile, no,
                  "J at the high end of the stomata's colour scale"),
    OMBRISK_FIELD(whole, placement, m, border, kInDataFile, no,
                  "cells along each edge where random placement puts no stoma"),
    OMBRISK_FIELD(real, placement, m, spacing, kInDataFile, no,
                  "least distance between stomata placed at random"),
};

#undef OMBRISK_FIELD

// The rows set by name come first, so that they are one span.
constexpr std::size_t settable_count() {
  // Counts the leading rows that are not placement; a non-placement row after a placement row
  // gives 0, which the static_assert refuses. Here 16 rows come before border and spacing, so the
  // count is 16.
  std::size_t n = 0;
  while (n < kFields.size() && kFields[n].group != FieldGroup::placement) ++n;
  for (std::size_t i = n; i < kFields.size(); ++i)
    if (kFields[i].group != FieldGroup::placement) return 0;
  return n;
}
constexpr std::size_t kSettableCount = settable_count();
static_assert(kSettableCount > 0, "the placement rows come last in the table");

}  // namespace

std::span<const SettableField> model_fields() { return kFields; }

std::span<const SettableField> settable_fields() {
  return std::span<const SettableField>(kFields).first(kSettableCount);
}

const SettableField* find_field(std::string_view name) {
  // A linear search over the settable rows only, so border and spacing are never found by name.
  for (const SettableField& f : settable_fields())
    if (f.name == name) return &f;
  return nullptr;
}

std::string field_value_error(const SettableField& field, double value) {
  switch (field.kind) {
    case FieldKind::real:
      if (!std::isfinite(value)) return "not a number";
      return {};
    case FieldKind::spread:
      if (!std::isfinite(value)) return "not a number";
      if (value < 0.0) return std::string(field.name) + " must not be negative";
      return {};
    case FieldKind::flag:
      // NaN differs from both 0.0 and 1.0, so it is refused here too.
      if (value != 0.0 && value != 1.0) return std::string(field.name) + " must be 0 or 1";
      return {};
    case FieldKind::whole:
      // NaN and infinities fail isfinite first; then e.g. 2.5 differs from its floor 2.0 and is
      // refused.
      if (!std::isfinite(value) || value != std::floor(value)) return "not a whole number";
      // Range checked before put so the setter's cast to int is defined.
      if (value < std::numeric_limits<int>::min() || value > std::numeric_limits<int>::max())
        return std::string(field.name) + " is out of range";
      return {};
  }
  return {};
}

std::string set_field(ModelState& m, const SettableField& field, double value) {
  std::string error = field_value_error(field, value);
  // The value is written only when accepted; an empty error means it was set.
  if (error.empty()) field.put(m, value);
  return error;
}

// Names joined by ", " in table order, e.g. by_stoma gives "Jmax, Jo, a, pminj"; empty when no
// settable field varies that way.
std::string varying_field_names(FieldVaries varies) {
  std::string names;
  for (const SettableField& f : settable_fields()) {
    if (f.varies != varies) continue;
    if (!names.empty()) names += ", ";
    names += f.name;
  }
  return names;
}

std::string field_names() {
  std::string names;
  for (const SettableField& f : settable_fields()) {
    if (!names.empty()) names += ", ";
    names += f.name;
  }
  return names;
}

double field_start_value(const SettableField& field) {
  // The start-up model is built once, on the first call, and read by every later one.
  static const ModelState start = [] {
    ModelState m;
    start_up_model(m);
    return m;
  }();
  return field.get(start);
}

std::string field_start_text(const SettableField& field) {
  char buf[32];
  // to_chars gives the shortest text that reads back to the same double; "nan" stands in only if
  // it does not fit the buffer.
  const auto [end, ec] = std::to_chars(buf, buf + sizeof buf, field_start_value(field));
  return ec == std::errc{} ? std::string(buf, end) : std::string("nan");
}

std::string_view field_allowed_text(const SettableField& field) {
  switch (field.kind) {
    case FieldKind::real:
      return "any finite number";
    case FieldKind::spread:
      return "a finite number, 0 or more";
    case FieldKind::flag:
      return "0 or 1";
    case FieldKind::whole:
      return "a whole number";
  }
  // Reached only by a value outside the enumerators, giving an empty view.
  return {};
}

std::string_view field_kind_name(FieldKind kind) {
  switch (kind) {
    case FieldKind::real:
      return "real";
    case FieldKind::spread:
      return "spread";
    case FieldKind::flag:
      return "flag";
    case FieldKind::whole:
      return "whole";
  }
  return {};
}

std::string_view field_varies_name(FieldVaries varies) {
  switch (varies) {
    case FieldVaries::no:
      return "no";
    case FieldVaries::by_stoma:
      return "by stoma";
    case FieldVaries::by_cell:
      return "by cell";
  }
  return {};
}

std::string_view field_group_name(FieldGroup group) {
  switch (group) {
    case FieldGroup::parameter:
      return "parameter";
    case FieldGroup::display:
      return "display";
    case FieldGroup::placement:
      return "placement";
  }
  return {};
}

}  // namespace ombrisk
