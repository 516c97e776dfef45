// Per-stoma parameters from a file (--stoma-values): a CSV whose header
// names parameters that vary by stoma, one row a stoma in the table's order,
// or one parameter's values as a 1-D float64 .npy.
#pragma once

#include <string>
#include <vector>

#include "model/model_state.h"

namespace ombrisk::batch {

// Gives each stoma its own values of `parameter` from the .npy `path`, or
// (parameter empty) of every column of the CSV `path`. Every value is checked
// as the model's setter checks it; a refused file leaves the model as it was.
// Returns the message, empty on success; `given`, when not null, takes the
// names of the parameters set.
std::string apply_stoma_values(ModelState& m, const std::string& parameter,
                               const std::string& path, std::vector<std::string>* given = nullptr);

}  // namespace ombrisk::batch
