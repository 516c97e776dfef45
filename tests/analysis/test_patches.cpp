// Patch labelling and stoma clustering against a plain breadth-first search
// over the hexagonal rule, on thousands of random maps.
#include <gtest/gtest.h>

#include <cmath>
#include <deque>
#include <limits>
#include <random>
#include <vector>

#include "analysis/hex_lattice.h"
#include "analysis/patches.h"

namespace {

using namespace ombrisk::analysis;

// Members found by search from each unlabelled member, row by row: the same
// numbering the labelling promises.
Labelling search_patches(const std::vector<double>& p, int rows, int cols, double threshold,
                         Side side) {
  Labelling out;
  out.labels.assign(p.size(), 0);
  const auto member = [&](int i) {
    return side == Side::above ? p[i] > threshold : p[i] < threshold;
  };
  for (int start = 0; start < rows * cols; ++start) {
    if (!member(start) || out.labels[start] != 0) continue;
    const int label = static_cast<int>(out.sizes.size()) + 1;
    out.sizes.push_back(0);
    std::deque<int> queue{start};
    out.labels[start] = label;
    while (!queue.empty()) {
      const int at = queue.front();
      queue.pop_front();
      ++out.sizes.back();
      Cell n[kMaxNeighbours];
      const int k = hex_neighbours(rows, cols, {at / cols, at % cols}, n);
      for (int i = 0; i < k; ++i) {
        const int to = n[i].row * cols + n[i].col;
        if (member(to) && out.labels[to] == 0) {
          out.labels[to] = label;
          queue.push_back(to);
        }
      }
    }
  }
  return out;
}

TEST(LabelPatches, MatchesASearchOnRandomMaps) {
  std::mt19937_64 rng(38);
  std::uniform_real_distribution<double> unit(0.0, 1.0);
  for (int trial = 0; trial < 4000; ++trial) {
    // Any row count, even and odd column counts, thin and empty lattices.
    const int rows = 1 + static_cast<int>(rng() % 14), cols = 1 + static_cast<int>(rng() % 15);
    const double density = unit(rng);
    std::vector<double> p(static_cast<std::size_t>(rows * cols));
    for (double& v : p) {
      v = unit(rng) < density ? 1.0 + unit(rng) : -unit(rng);
      if (rng() % 50 == 0) v = std::numeric_limits<double>::quiet_NaN();
    }
    const Side side = trial % 2 ? Side::above : Side::below;
    const double threshold = side == Side::above ? 1.0 : 0.0;
    const Labelling got = label_patches(p.data(), rows, cols, threshold, side);
    const Labelling want = search_patches(p, rows, cols, threshold, side);
    ASSERT_EQ(got.labels, want.labels) << "trial " << trial << ": " << rows << " x " << cols;
    ASSERT_EQ(got.sizes, want.sizes) << "trial " << trial;
  }
}

TEST(LabelPatches, JoinsOnlyHexagonalNeighbours) {
  // An odd column touches rows r - 1 and r of the columns beside it, an even
  // one rows r and r + 1: (0, 1) and (1, 2) are diagonal on a square grid
  // but not neighbours here, while (0, 0) and (1, 1) are.
  std::vector<double> p = {0, 1, 0,   //
                           0, 0, 1};  // rows 2, cols 3
  Labelling l = label_patches(p.data(), 2, 3, 0.5, Side::above);
  EXPECT_EQ(l.sizes, (std::vector<std::int64_t>{1, 1}));
  EXPECT_EQ(l.labels, (std::vector<std::int32_t>{0, 1, 0, 0, 0, 2}));
  p = {1, 0, 0,  //
       0, 1, 0};
  l = label_patches(p.data(), 2, 3, 0.5, Side::above);
  EXPECT_EQ(l.sizes, (std::vector<std::int64_t>{2}));
  const PatchSummary s = summarize({3, 1, 8});
  EXPECT_EQ(s.count, 3);
  EXPECT_EQ(s.largest, 8);
  EXPECT_DOUBLE_EQ(s.mean, 4.0);
  EXPECT_TRUE(std::isnan(summarize({}).mean));
}

TEST(ClusterOpenStomata, MatchesASearchOverAllPairs) {
  std::mt19937_64 rng(3838);
  std::uniform_real_distribution<double> unit(0.0, 1.0);
  for (int trial = 0; trial < 2000; ++trial) {
    const int rows = 1 + static_cast<int>(rng() % 30), cols = 1 + static_cast<int>(rng() % 30);
    const int count = static_cast<int>(rng() % 60);
    const int distance = static_cast<int>(rng() % 7);
    std::vector<int> sr(count), sc(count);
    std::vector<double> j(count);
    for (int i = 0; i < count; ++i) {
      sr[i] = static_cast<int>(rng() % rows);
      sc[i] = static_cast<int>(rng() % cols);
      if (i > 0 && rng() % 10 == 0) {  // a cell shared with the one before
        sr[i] = sr[i - 1];
        sc[i] = sc[i - 1];
      }
      j[i] = unit(rng);
    }
    const double threshold = 0.4;
    const Labelling got = cluster_open_stomata(sr.data(), sc.data(), j.data(), count, threshold,
                                               distance);
    std::vector<std::int32_t> want(count, 0);
    std::vector<std::int64_t> sizes;
    for (int s = 0; s < count; ++s) {
      if (!(j[s] > threshold) || want[s] != 0) continue;
      const int label = static_cast<int>(sizes.size()) + 1;
      sizes.push_back(0);
      std::deque<int> queue{s};
      want[s] = label;
      while (!queue.empty()) {
        const int a = queue.front();
        queue.pop_front();
        ++sizes.back();
        for (int b = 0; b < count; ++b) {
          if (j[b] > threshold && want[b] == 0 &&
              hex_distance({sr[a], sc[a]}, {sr[b], sc[b]}) <= distance) {
            want[b] = label;
            queue.push_back(b);
          }
        }
      }
    }
    ASSERT_EQ(got.labels, want) << "trial " << trial;
    ASSERT_EQ(got.sizes, sizes) << "trial " << trial;
  }
}

}  // namespace
