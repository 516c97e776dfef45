// Patches: the connected regions of the lattice where p lies beyond a
// threshold (six-neighbour connectivity), and the clusters of open stomata,
// joined when they lie within a hexagonal distance of each other.
#pragma once

#include <cstdint>
#include <vector>

namespace ombrisk::analysis {

// Labels numbered 1, 2, ... in the order their first member comes (row by row
// for cells, table order for stomata); 0 marks what belongs to none.
struct Labelling {
  std::vector<std::int32_t> labels;
  std::vector<std::int64_t> sizes;  // sizes[k - 1]: members of label k
};

// Count, largest and mean of a labelling's sizes (the mean is NaN when there
// is none).
struct PatchSummary {
  std::int64_t count = 0;
  std::int64_t largest = 0;
  double mean = 0.0;
};
PatchSummary summarize(const std::vector<std::int64_t>& sizes);

enum class Side { above, below };

// The cells of a rows x cols lattice (p row after row, row stride cols) whose
// p is above (or below) the threshold, joined through the six neighbours of
// the step's rule. A NaN p belongs to no patch. One pass with union-find.
Labelling label_patches(const double* p, int rows, int cols, double threshold, Side side);

// Stoma i (on cell stoma_row[i], stoma_col[i]) is open when j[i] is above
// open_threshold; two open stomata are in one cluster when a chain of open
// stomata joins them with each link at most `distance` hexagonal steps long.
// Shut stomata get label 0. distance >= 0.
Labelling cluster_open_stomata(const int* stoma_row, const int* stoma_col, const double* j,
                               int count, double open_threshold, int distance);

}  // namespace ombrisk::analysis
