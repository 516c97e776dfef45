/*
 * Lists a cell's neighbours inside the lattice: the column's parity picks a row-offset table,
 * matched entry by entry with the shared column offsets.
 */
#include "analysis/hex_lattice.h"

namespace ombrisk::analysis {

namespace {
// Row and column offsets in the step's order.
constexpr int kEvenDr[kMaxNeighbours] = {-1, 1, 0, 0, 1, 1};
constexpr int kOddDr[kMaxNeighbours] = {-1, 1, -1, -1, 0, 0};
constexpr int kDc[kMaxNeighbours] = {0, 0, -1, 1, -1, 1};
}  // namespace

int hex_neighbours(int rows, int cols, Cell cell, Cell out[kMaxNeighbours]) {
  const int* dr = (cell.col & 1) == 0 ? kEvenDr : kOddDr;
  int n = 0;
  for (int i = 0; i < kMaxNeighbours; ++i) {
    const int r = cell.row + dr[i], c = cell.col + kDc[i];
    // Off-lattice cells are skipped without a gap, so out fills from its front.
    if (r >= 0 && r < rows && c >= 0 && c < cols) out[n++] = {r, c};
  }
  return n;
}

}  // namespace ombrisk::analysis
