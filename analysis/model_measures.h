// The measures of this library taken on a model as it stands, for the
// front-ends: patches of p, clusters of open stomata and correlation lengths,
// with the model's own lattice, stomata and parameters.
#pragma once

#include <cstdint>
#include <limits>

#include "analysis/patches.h"
#include "model/model_state.h"

namespace ombrisk::analysis {

// The p at which a stoma's flux J(p) equals open_j: the logistic solved for p,
// p = pminj - ln((Jmax Jo / open_j - Jo) / (Jmax - Jo)) / a. NaN where no p
// gives that J (open_j not between 0 and Jmax, a = 0 or Jmax = Jo).
double opening_p(const ModelParameters& params, double open_j);

struct PatchMeasures {
  double threshold = 0.0;  // the p that bounds the patches
  PatchSummary summary;
  double fraction = 0.0;  // of the cells, in a patch
};

// The mean of the lattice's p over the cells that are not NaN (NaN when all
// are): the default bound of the patches, which splits the leaf into its
// wetter and drier regions whatever the parameters.
double lattice_mean(const ModelState& m);

// Patches of p beyond `threshold` on the model's lattice.
PatchMeasures measure_patches(const ModelState& m, double threshold, Side side);

// Clusters of the stomata whose J is above open_j, joined within `distance`.
PatchSummary measure_clusters(const ModelState& m, double open_j, int distance);

// The correlation lengths of p over the lattice and of the stomata's
// openness (1 when J is above open_j, else 0) over the stomata, with the
// correlation taken up to max_distance.
double p_correlation_length(const ModelState& m, int max_distance);
double open_correlation_length(const ModelState& m, double open_j, int max_distance);

// The distance up to which the correlation is taken unless one is asked
// for: a quarter of the lattice's shorter side, at least 1.
int default_correlation_distance(const ModelState& m);

}  // namespace ombrisk::analysis
