// The neighbour rule held against the time step itself, and the hexagonal
// distance against a breadth-first search over that rule.
#include <gtest/gtest.h>

#include <cstring>
#include <deque>
#include <random>
#include <vector>

#include "analysis/distance_profile.h"
#include "analysis/hex_lattice.h"
#include "model/model_state.h"
#include "model/time_step.h"

namespace {

using namespace ombrisk;
using namespace ombrisk::analysis;

// One step of a lattice without stomata, computed from hex_neighbours in the
// order it gives them, with the step's own operations.
std::vector<double> step_from_rule(const ModelState& m) {
  const int rows = m.rows, cols = m.cols;
  const double target = m.params.leaf_p, kepi = m.params.kepi, kin = m.params.kin;
  std::vector<double> out(m.p_current.values.size());
  // kMaxNeighbours is the buffer size hex_neighbours is given room for; it returns how many
  // entries it filled.
  Cell n[kMaxNeighbours];
  for (int r = 0; r < rows; ++r) {
    for (int c = 0; c < cols; ++c) {
      const double p = m.p_current[r][c];
      const int k = hex_neighbours(rows, cols, {r, c}, n);
      // x is k times the cell minus each neighbour, subtracted one at a time in the order
      // hex_neighbours lists them, because the bitwise comparison below depends on that order.
      double x = k * p;
      for (int i = 0; i < k; ++i) x = x - m.p_current[n[i].row][n[i].col];
      const bool corner = (r == 0 || r == rows - 1) && (c == 0 || c == cols - 1);
      double v;
      // Corner cells group the same three terms differently from the other cells, and each
      // grouping is copied here because a different grouping can change the last bits.
      if (corner) {
        v = (p - x * kepi) + (target - p) * kin;
      } else {
        double d = -(x * kepi);
        d = d + (target - p) * kin;
        v = d + p;
      }
      // Results are stored row-major, the layout compared against p_current.values.
      out[static_cast<std::size_t>(r) * cols + c] = v;
    }
  }
  return out;
}

TEST(HexNeighbours, AreTheCellsAndTheOrderTheStepUses) {
  // Random values make the result's last bits depend on the order in which
  // the neighbours are subtracted, so a wrong cell or a wrong order shows.
  std::mt19937_64 rng(7);
  std::uniform_real_distribution<double> value(-5.0, 5.0);
  // Single-row and single-column lattices are included, where most cells are edges with fewer
  // neighbours.
  for (int rows : {1, 2, 3, 4, 7, 10}) {
    for (int cols : {1, 2, 3, 5, 8, 17, 40}) {
      ModelState m;
      m.rows = rows;
      m.cols = cols;
      // With no stomata the step reduces to the neighbour exchange and the pull toward leaf_p that
      // step_from_rule computes.
      m.stomata.stoma_count = 0;
      reset_lattice(m);
      allocate_stoma_table(m);
      m.params.kepi = 0.137;
      m.params.kin = 0.0173;
      m.params.leaf_p = -0.7;
      for (double& v : m.p_current.values) v = value(rng);
      const std::vector<double> expected = step_from_rule(m);
      advance_step(m);
      for (std::size_t i = 0; i < expected.size(); ++i) {
        // memcmp compares the bits, so even a last-bit difference from a reordered subtraction
        // fails, as would a differing sign of zero.
        ASSERT_EQ(std::memcmp(&expected[i], &m.p_current.values[i], sizeof(double)), 0)
            << rows << " x " << cols << ", cell " << i << ": " << expected[i] << " vs "
            << m.p_current.values[i];
      }
    }
  }
}

TEST(HexNeighbours, AreSymmetricAndSixInside) {
  Cell n[kMaxNeighbours], back[kMaxNeighbours];
  for (int r = 0; r < 6; ++r) {
    for (int c = 0; c < 7; ++c) {
      const int k = hex_neighbours(6, 7, {r, c}, n);
      // Only cells off every edge of the 6 x 7 lattice must have six neighbours; each listed
      // neighbour must list the cell back and lie at hex distance 1.
      if (r > 0 && r < 5 && c > 0 && c < 6) {
        EXPECT_EQ(k, 6);
      }
      for (int i = 0; i < k; ++i) {
        const int kb = hex_neighbours(6, 7, n[i], back);
        bool found = false;
        for (int j = 0; j < kb; ++j) found = found || back[j] == Cell{r, c};
        EXPECT_TRUE(found) << r << "," << c << " -> " << n[i].row << "," << n[i].col;
        EXPECT_EQ(hex_distance({r, c}, n[i]), 1);
      }
    }
  }
}

TEST(HexDistance, IsTheShortestPathInsideTheLattice) {
  for (int rows : {1, 2, 3, 6, 9}) {
    for (int cols : {1, 2, 4, 7, 10}) {
      int diameter = 0;
      for (int start = 0; start < rows * cols; ++start) {
        // -1 marks a cell the search has not reached; a cell left at -1 fails the comparison,
        // since hex_distance is never negative, so the lattice must be connected.
        std::vector<int> dist(static_cast<std::size_t>(rows * cols), -1);
        std::deque<int> queue{start};
        dist[start] = 0;
        while (!queue.empty()) {
          const int at = queue.front();
          queue.pop_front();
          Cell n[kMaxNeighbours];
          const int k = hex_neighbours(rows, cols, {at / cols, at % cols}, n);
          for (int i = 0; i < k; ++i) {
            const int to = n[i].row * cols + n[i].col;
            if (dist[to] < 0) {
              dist[to] = dist[at] + 1;
              queue.push_back(to);
            }
          }
        }
        for (int end = 0; end < rows * cols; ++end) {
          ASSERT_EQ(hex_distance({start / cols, start % cols}, {end / cols, end % cols}), dist[end])
              << rows << " x " << cols << " from " << start << " to " << end;
          diameter = std::max(diameter, dist[end]);
        }
      }
      // The diameter is the largest shortest-path length over every start and end cell.
      EXPECT_EQ(lattice_diameter(rows, cols), diameter) << rows << " x " << cols;
    }
  }
}

}  // namespace
