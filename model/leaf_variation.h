// Per-stoma parameters and per-cell maps: setting them with their checks,
// drawing them from seeded distributions, and the list of them that files
// carry. A refused array leaves the model as it was.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "model/fields.h"
#include "model/model_state.h"

namespace ombrisk {

// The array (map) of a field the table marks as varying by stoma (by cell),
// or nullptr. The state file carries every one of them by name: the fields
// with FieldVaries::by_stoma and by_cell in model/fields.h.
std::vector<double>* stoma_parameter_array(ModelState& m, std::string_view name);
const std::vector<double>* stoma_parameter_array(const ModelState& m, std::string_view name);
PGrid* cell_map(ModelState& m, std::string_view name);
const PGrid* cell_map(const ModelState& m, std::string_view name);

// Empty when accepted: `values` has one finite entry per stoma (an empty
// `values` makes the parameter uniform again). Jmax, Jo and a must also be
// above 0.
std::string set_stoma_parameter(ModelState& m, std::string_view name, std::vector<double> values);

// Empty when accepted: a rows x cols map of finite values (kin 0 or more), or
// rows = cols = 0 to make the field uniform again.
std::string set_cell_map(ModelState& m, std::string_view name, int rows, int cols,
                         std::vector<double> values);

enum class Spread { normal, log_normal };

// One value per stoma from a normal (or log-normal: the log of the value
// normal) with the given mean and standard deviation of the value itself,
// redrawn until valid for the parameter; from the noise generator keyed by
// `seed` so that it depends on nothing else. Refuses a negative or
// non-finite sd, a log-normal mean not above 0, and a distribution that
// seldom gives a valid value.
std::string draw_stoma_parameter(ModelState& m, std::string_view name, Spread spread,
                                 double mean, double sd, std::uint32_t seed);

// Drops the per-stoma array or map of the field `name`, if any: ombrisk-batch's
// --set and Python's attributes give a field one value again this way (the
// window's dialogs edit the uniform values and keep the arrays).
void make_uniform(ModelState& m, std::string_view name);

// Drops per-stoma arrays that no longer match the table (after a placement
// or a change of stoma count) and maps that no longer match the lattice.
void drop_stale_variation(ModelState& m);

// True when any array or map is in use or the noise is on.
bool leaf_is_heterogeneous(const ModelState& m);

}  // namespace ombrisk
