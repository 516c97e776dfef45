// The hexagonal lattice as the time step sees it: a cell's in-lattice
// neighbours and the number of steps between two cells.
//
// Cells are addressed (row, column). Each column is a vertical stack of
// hexagons, and the even columns sit half a cell lower than the odd ones, so
// a cell of an even column touches rows r and r + 1 of the columns beside
// it, and a cell of an odd column rows r - 1 and r.
#pragma once

namespace ombrisk::analysis {

struct Cell {
  int row = 0;
  int col = 0;
  friend bool operator==(const Cell&, const Cell&) = default;
};

inline constexpr int kMaxNeighbours = 6;

// The neighbours of `cell` that lie inside a rows x cols lattice, in the order
// the time step subtracts them (even column: above, below, left, right,
// lower left, lower right; odd column: above, below, upper left, upper
// right, left, right). Writes them to `out` and returns how many.
int hex_neighbours(int rows, int cols, Cell cell, Cell out[kMaxNeighbours]);

// Axial coordinates: q is the column and r runs along the columns' slant, so
// the six neighbours of (q, r) are (q, r +- 1), (q +- 1, r) and
// (q + 1, r - 1), (q - 1, r + 1).
struct Axial {
  int q = 0;
  int r = 0;
};

inline Axial to_axial(Cell cell) {
  // ceil(col / 2) for every column, negative ones included.
  const int half = (cell.col + (cell.col & 1)) / 2;
  return {cell.col, cell.row - half};
}

// The steps between two axial displacements' ends: the hexagonal distance.
inline int axial_distance(int dq, int dr) {
  const int a = dq < 0 ? -dq : dq;
  const int b = dr < 0 ? -dr : dr;
  const int s = dq + dr < 0 ? -(dq + dr) : dq + dr;
  return (a + b + s) / 2;
}

// The fewest neighbour steps from a to b (inside any lattice that holds both:
// a rectangle of cells always holds a shortest path between two of its cells).
inline int hex_distance(Cell a, Cell b) {
  const Axial x = to_axial(a), y = to_axial(b);
  return axial_distance(y.q - x.q, y.r - x.r);
}

}  // namespace ombrisk::analysis
