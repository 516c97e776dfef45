#include "analysis/patches.h"

#include <algorithm>
#include <cstddef>
#include <limits>
#include <numeric>

#include "analysis/hex_lattice.h"

namespace ombrisk::analysis {

namespace {

// Union-find over provisional labels: every root is the smallest label of its
// set, so the final numbering follows the first member.
struct Forest {
  std::vector<std::int32_t> parent;

  std::int32_t make() {
    parent.push_back(static_cast<std::int32_t>(parent.size()));
    return parent.back();
  }
  std::int32_t find(std::int32_t x) {
    while (parent[x] != x) {
      parent[x] = parent[parent[x]];
      x = parent[x];
    }
    return x;
  }
  void join(std::int32_t a, std::int32_t b) {
    a = find(a);
    b = find(b);
    if (a < b) {
      parent[b] = a;
    } else if (b < a) {
      parent[a] = b;
    }
  }
  // Final labels 1, 2, ... for the roots from `first` on, in order (the
  // provisional labels before `first` get 0); returns zero sizes to count.
  std::vector<std::int64_t> number(std::vector<std::int32_t>& final_of, std::size_t first) {
    final_of.assign(parent.size(), 0);
    std::int32_t next = 0;
    for (std::size_t i = first; i < parent.size(); ++i) {
      const std::int32_t root = find(static_cast<std::int32_t>(i));
      final_of[i] = root == static_cast<std::int32_t>(i) ? ++next : final_of[root];
    }
    return std::vector<std::int64_t>(static_cast<std::size_t>(next), 0);
  }
};

}  // namespace

PatchSummary summarize(const std::vector<std::int64_t>& sizes) {
  PatchSummary s;
  s.count = static_cast<std::int64_t>(sizes.size());
  if (sizes.empty()) {
    s.mean = std::numeric_limits<double>::quiet_NaN();
    return s;
  }
  s.largest = *std::max_element(sizes.begin(), sizes.end());
  const std::int64_t total = std::accumulate(sizes.begin(), sizes.end(), std::int64_t{0});
  s.mean = static_cast<double>(total) / static_cast<double>(s.count);
  return s;
}

Labelling label_patches(const double* p, int rows, int cols, double threshold, Side side) {
  Labelling out;
  const std::size_t n = static_cast<std::size_t>(rows) * static_cast<std::size_t>(cols);
  out.labels.assign(n, 0);
  if (n == 0) return out;
  std::int32_t* lab = out.labels.data();
  Forest forest;
  forest.make();  // provisional label 0: outside every patch
  // Row by row, each member joins the members among its neighbours already
  // seen: above, left and, in odd columns, upper left and upper right. The
  // other three see it from their own cells.
  for (int r = 0; r < rows; ++r) {
    const double* row = p + static_cast<std::size_t>(r) * cols;
    std::int32_t* here = lab + static_cast<std::size_t>(r) * cols;
    const std::int32_t* up = r > 0 ? here - cols : nullptr;
    for (int c = 0; c < cols; ++c) {
      const double v = row[c];
      const bool member = side == Side::above ? v > threshold : v < threshold;
      if (!member) continue;
      std::int32_t l = 0;
      const auto meet = [&](std::int32_t other) {
        if (other == 0) return;
        if (l == 0) {
          l = other;
        } else if (other != l) {
          forest.join(l, other);
        }
      };
      if (up) meet(up[c]);
      if (c > 0) meet(here[c - 1]);
      if ((c & 1) && up) {
        meet(up[c - 1]);
        if (c + 1 < cols) meet(up[c + 1]);
      }
      here[c] = l != 0 ? l : forest.make();
    }
  }
  std::vector<std::int32_t> final_of;
  out.sizes = forest.number(final_of, 1);
  for (std::size_t i = 0; i < n; ++i) {
    const std::int32_t f = final_of[lab[i]];
    lab[i] = f;
    if (f) ++out.sizes[f - 1];
  }
  return out;
}

Labelling cluster_open_stomata(const int* stoma_row, const int* stoma_col, const double* j,
                               int count, double open_threshold, int distance) {
  Labelling out;
  const std::size_t n = count > 0 ? static_cast<std::size_t>(count) : 0;
  out.labels.assign(n, 0);
  std::vector<std::size_t> open;
  for (std::size_t i = 0; i < n; ++i) {
    if (j[i] > open_threshold) open.push_back(i);
  }
  if (open.empty()) return out;
  // Buckets of side `distance` (rows and columns): two stomata within that
  // hexagonal distance differ by at most as much in row and in column, so
  // each need only be held against the 3 x 3 buckets around its own.
  const int side = std::max(distance, 1);
  int row_lo = stoma_row[open[0]], col_lo = stoma_col[open[0]];
  int row_hi = row_lo, col_hi = col_lo;
  for (std::size_t i : open) {
    row_lo = std::min(row_lo, stoma_row[i]);
    row_hi = std::max(row_hi, stoma_row[i]);
    col_lo = std::min(col_lo, stoma_col[i]);
    col_hi = std::max(col_hi, stoma_col[i]);
  }
  const long long bucket_rows = (static_cast<long long>(row_hi) - row_lo) / side + 1;
  const long long bucket_cols = (static_cast<long long>(col_hi) - col_lo) / side + 1;
  const auto bucket_of = [&](std::size_t i) {
    return ((stoma_row[i] - row_lo) / side) * bucket_cols + (stoma_col[i] - col_lo) / side;
  };
  // Open stomata sorted by bucket (counting sort), table order within one.
  std::vector<std::size_t> start(static_cast<std::size_t>(bucket_rows * bucket_cols) + 1, 0);
  for (std::size_t i : open) ++start[static_cast<std::size_t>(bucket_of(i)) + 1];
  std::partial_sum(start.begin(), start.end(), start.begin());
  std::vector<std::int32_t> by_bucket(open.size());
  {
    std::vector<std::size_t> fill(start.begin(), start.end() - 1);
    for (std::size_t k = 0; k < open.size(); ++k) {
      by_bucket[fill[static_cast<std::size_t>(bucket_of(open[k]))]++] =
          static_cast<std::int32_t>(k);
    }
  }
  Forest forest;
  for (std::size_t k = 0; k < open.size(); ++k) forest.make();
  for (std::size_t k = 0; k < open.size(); ++k) {
    const std::size_t i = open[k];
    const Cell a{stoma_row[i], stoma_col[i]};
    const long long br = (a.row - row_lo) / side, bc = (a.col - col_lo) / side;
    for (long long nr = std::max(0LL, br - 1); nr <= std::min(bucket_rows - 1, br + 1); ++nr) {
      for (long long nc = std::max(0LL, bc - 1); nc <= std::min(bucket_cols - 1, bc + 1); ++nc) {
        const std::size_t b = static_cast<std::size_t>(nr * bucket_cols + nc);
        for (std::size_t s = start[b]; s < start[b + 1]; ++s) {
          const std::int32_t other = by_bucket[s];
          if (static_cast<std::size_t>(other) >= k) continue;  // each pair once
          const std::size_t o = open[static_cast<std::size_t>(other)];
          if (hex_distance(a, {stoma_row[o], stoma_col[o]}) <= distance) {
            forest.join(static_cast<std::int32_t>(k), other);
          }
        }
      }
    }
  }
  std::vector<std::int32_t> final_of;
  out.sizes = forest.number(final_of, 0);
  for (std::size_t k = 0; k < open.size(); ++k) {
    const std::int32_t f = final_of[k];
    out.labels[open[k]] = f;
    ++out.sizes[f - 1];
  }
  return out;
}

}  // namespace ombrisk::analysis
