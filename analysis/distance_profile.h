// How values on the lattice go together with the hexagonal distance between
// their cells: the correlation function, the variogram and the correlation
// length. Sums over all pairs, taken through Fourier transforms in
// O(N log N) for N cells (padded to powers of two), not over the N^2 pairs.
#pragma once

#include <cstdint>
#include <vector>

namespace ombrisk::analysis {

// For k = 0 .. max_distance, over the ordered pairs (a, b) of members whose
// cells are k hexagonal steps apart (a = b included at k = 0):
//   pairs[k]        the number of such pairs
//   correlation[k]  sum of (v_a - m)(v_b - m) / (pairs[k] s2): the
//                   covariance at distance k over the variance s2 of all
//                   members about their mean m (1 at k = 0 when no two
//                   members share a cell)
//   variogram[k]    sum of (v_a - v_b)^2 / (2 pairs[k]): half the mean
//                   squared difference (0 at k = 0 likewise)
// Values at a distance without pairs, and the correlation of members that
// are all equal, are NaN.
struct DistanceProfile {
  double mean = 0.0;
  double variance = 0.0;  // about the mean, over the members (divided by their count)
  std::int64_t members = 0;
  std::vector<double> pairs;
  std::vector<double> correlation;
  std::vector<double> variogram;
};

// Every cell of a rows x cols lattice whose p is not NaN is a member, with
// value p. max_distance >= 0.
DistanceProfile field_profile(const double* p, int rows, int cols, int max_distance);

// Each site i (on cell row[i], col[i] of a rows x cols lattice) is a member
// with value v[i]; several may share a cell. Sites with a NaN value are left
// out.
DistanceProfile site_profile(int rows, int cols, const int* row, const int* col, const double* v,
                             int count, int max_distance);

// The distance at which the correlation first falls to 1/e, interpolated
// linearly between the two distances around it that have pairs (NaN
// entries are stepped over); NaN when it stays above 1/e up to the last
// distance it holds.
double correlation_length(const std::vector<double>& correlation);

// The greatest hexagonal distance between two cells of a rows x cols lattice.
int lattice_diameter(int rows, int cols);

}  // namespace ombrisk::analysis
