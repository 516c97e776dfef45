/*
 * Model sequences shared by the front-ends: starting a model, resizing the lattice, placing or
 * positioning stomata, and the limits and texts around them. Each works through the model's own
 * operations (free_lattice, reset_lattice, allocate_stoma_table) and randomize_stomata, returning
 * an outcome rather than showing anything. place_new_stomata and set_stoma_positions check the
 * stoma count against stoma_count_limit before the table is touched, so a refused request leaves
 * it as it was.
 */
#include "model/commands.h"

namespace ombrisk {

void start_model(ModelState& m, Random& random, std::uint32_t seed) {
  start_up_model(m);
  seed_random(random, seed);
  next_random(random);
}

int stoma_count_limit(const ModelState& m) {
  // A lattice's size is chosen by its columns; a file may have given it
  // another number of rows, and the chosen size's cells still set the limit.
  const long long cells = is_lattice_side(m.cols) ? static_cast<long long>(m.cols) * m.cols
                                                  : static_cast<long long>(m.rows) * m.cols;
  // Cells below kMaxStomata are the limit, clamped at 0; otherwise kMaxStomata is.
  return cells < kMaxStomata ? static_cast<int>(cells < 0 ? 0 : cells) : kMaxStomata;
}

void restart_lattice(ModelState& m) {
  free_lattice(m);
  reset_lattice(m);
}

ResizeOutcome resize_to_dimension(ModelState& m, Random& random, int side) {
  ResizeOutcome out;
  if (!is_lattice_side(side)) return out;
  // The grids are released while rows and cols still describe them, then reset at the new side.
  free_lattice(m);
  m.rows = side;
  m.cols = side;
  // The count is set before allocate_stoma_table, which sizes the table from it.
  m.stomata.stoma_count = 10;
  reset_lattice(m);
  allocate_stoma_table(m);
  out.resized = true;
  out.placement = randomize_stomata(m, random);
  return out;
}

StomataOutcome place_new_stomata(ModelState& m, Random& random, int count) {
  StomataOutcome out;
  out.refusal = check_new_count(m, count);
  // A refused count returns before stoma_count changes.
  if (out.refusal != StomataRefusal::none) return out;
  StomaTable& t = m.stomata;
  t.stoma_count = count;
  // New entries sit on cell (0, 0), so those that placement cannot fill are
  // still inside the lattice.
  allocate_stoma_table(m);
  out.placement = randomize_stomata(m, random);
  return out;
}

StomataRefusal check_new_count(const ModelState& m, int count) {
  if (count > stoma_count_limit(m)) return StomataRefusal::too_many;
  // The limit is never negative, so a negative count never trips the first test.
  if (count < 0) return StomataRefusal::negative_count;
  return StomataRefusal::none;
}

StomataRefusal check_stoma_count(const ModelState& m) {
  return m.stomata.stoma_count > stoma_count_limit(m) ? StomataRefusal::too_many
                                                      : StomataRefusal::none;
}

std::string set_stoma_positions(ModelState& m, std::span<const int> cols,
                                std::span<const int> rows) {
  if (cols.size() != rows.size()) {
    return "the columns and rows differ in length (" + std::to_string(cols.size()) + " and " +
           std::to_string(rows.size()) + ")";
  }
  const int limit = stoma_count_limit(m);
  if (cols.size() > static_cast<std::size_t>(limit)) {
    return std::string(refusal_text(StomataRefusal::too_many)) + " (" +
           std::to_string(cols.size()) + " given, at most " + std::to_string(limit) +
           " on this lattice)";
  }
  for (std::size_t i = 0; i < cols.size(); ++i) {
    // Checked against rows and cols as they stand, which a file may have made unequal.
    if (cols[i] < 0 || cols[i] >= m.cols || rows[i] < 0 || rows[i] >= m.rows) {
      return "Illegal location for stomata!! (stoma " + std::to_string(i) + " at column " +
             std::to_string(cols[i]) + ", row " + std::to_string(rows[i]) + " is off the " +
             std::to_string(m.rows) + " x " + std::to_string(m.cols) + " lattice)";
    }
  }
  StomaTable& t = m.stomata;
  // Every check has passed before the first change to the table.
  t.stoma_count = static_cast<int>(cols.size());
  allocate_stoma_table(m);
  t.stoma_col.assign(cols.begin(), cols.end());
  t.stoma_row.assign(rows.begin(), rows.end());
  return {};
}

const char* refusal_text(StomataRefusal refusal) {
  switch (refusal) {
    case StomataRefusal::none: return nullptr;
    case StomataRefusal::too_many: return "Too many stomata!!";
    case StomataRefusal::negative_count: return "Illegal number of stomata!!";
  }
  // Reached only by a value outside the enumerators.
  return nullptr;
}

const char* placement_text(PlacementStatus status) {
  switch (status) {
    case PlacementStatus::complete: return nullptr;
    case PlacementStatus::out_of_attempts: return "Randomize Failure!!";
    case PlacementStatus::border_invalid: return "Illegal border for this lattice!!";
  }
  return nullptr;
}

}  // namespace ombrisk
