// The lattice the step's benchmarks run on: side x side with as many stomata
// per cell as 20000 on 800 x 800, placed by a fixed seed.
#pragma once

#include <random>

#include "model/model_state.h"

namespace ombrisk::bench {

inline constexpr long kStomataPer800 = 20000;

inline ModelState busy_lattice(int side) {
  ModelState m;
  m.rows = m.cols = side;
  const int stomata = static_cast<int>(kStomataPer800 * side * side / (800L * 800L));
  m.stomata.stoma_count = stomata;
  reset_lattice(m);
  allocate_stoma_table(m);
  std::mt19937 rng(2024);
  for (int i = 0; i < stomata; ++i) {
    m.stomata.stoma_row[i] = static_cast<int>(rng() % side);
    m.stomata.stoma_col[i] = static_cast<int>(rng() % side);
  }
  return m;
}

}  // namespace ombrisk::bench
