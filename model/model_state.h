// The one record of the lattice model and the operations that build and
// release its storage. Plain data: the window, the batch runner and the tests
// each make their own instance and pass it by reference.
#pragma once

#include <cstddef>
#include <vector>

namespace ombrisk {

// The largest single-precision value, held as a double: the "nothing seen yet"
// start of the bound searches.
inline constexpr double kFloatMaxAsDouble = 3.4028234663852886e38;

inline constexpr int kMaxStomata = 20000;

// The five lattice sizes a lattice may have across (its columns); a lattice
// built from a size is square.
inline constexpr int kLatticeSides[] = {50, 100, 200, 400, 800};
bool is_lattice_side(int side);

// `rows` x `cols` doubles in one block, addressed [row][column].
struct PGrid {
  int rows = 0;
  int cols = 0;
  std::vector<double> values;

  double* operator[](int r) { return values.data() + static_cast<std::size_t>(r) * cols; }
  const double* operator[](int r) const {
    return values.data() + static_cast<std::size_t>(r) * cols;
  }
  bool empty() const { return values.empty(); }
};

struct ModelParameters {
  double kepi = 0.1;
  double kin = 0.01;
  double Jmax = 1.0;
  double Jo = 0.01;
  double a = 1.0;
  double pminj = -10.0;
  double leaf_p = 0.0;
  int offset_from_mean = 0;
  // The standard deviation of the Gaussian term added to each stoma's J every
  // step (0: none), and the seed of its numbers.
  double j_noise_sd = 0.0;
  int noise_seed = 0;
};

// Where the leaf is not uniform. Each per-stoma array is empty (every stoma
// takes the parameter's one value) or has an entry per stoma of the table;
// each map is empty (every cell takes the one value) or rows x cols.
struct LeafVariation {
  std::vector<double> Jmax;
  std::vector<double> Jo;
  std::vector<double> a;
  std::vector<double> pminj;
  PGrid kin;
  PGrid leaf_p;

  // A number no other per-stoma arrays have had (0: never set), renewed by
  // every change through model/leaf_variation.h: the step keeps the arrays
  // in its own order from one step to the next while this holds, so change
  // them only through those functions.
  unsigned long long stoma_revision = 0;

  bool stomata_vary() const {
    return !Jmax.empty() || !Jo.empty() || !a.empty() || !pminj.empty();
  }
  bool cells_vary() const { return !kin.empty() || !leaf_p.empty(); }
};

// Parallel arrays, each with `stoma_count` entries. Stoma i sits on cell
// [stoma_row[i]][stoma_col[i]].
struct StomaTable {
  int stoma_count = 10;
  std::vector<int> stoma_col;
  std::vector<int> stoma_row;
  std::vector<double> stoma_j;
};

struct DisplaySettings {
  unsigned int timer_interval_ms = 500;
  int display_interval = 1;
  double p_display_min = -5.0;
  double p_display_max = 0.0;
  int auto_p_range = 1;
  double j_display_min = 0.0;
  double j_display_max = 1.0;
  int auto_j_range = 1;
};

struct ModelState {
  int rows = 100;
  int cols = 100;
  int cell_count = 10000;
  PGrid p_current;
  PGrid p_next;
  int step = 0;

  ModelParameters params;
  double target_p = 0.0;
  double mean_p = 0.0;

  StomaTable stomata;
  LeafVariation variation;
  double spacing = 1.0;
  int border = 1;

  DisplaySettings display;
};

// J(p) = Jmax*Jo / (exp(-(p - pminj)*a) * (Jmax - Jo) + Jo).
double stoma_flux(const ModelParameters& params, double p);

// Builds grids for the present rows, cols and stoma_count and returns the model
// to step 0, every p 0, display bounds reset.
void reset_lattice(ModelState& m);

// Releases both grids.
void free_lattice(ModelState& m);

// Replaces the three stoma arrays with arrays of `stoma_count` entries. New
// positions are cell (column 0, row 0), inside every lattice, so a table that
// placement could not fill still holds only valid cells; every new J is
// stoma_flux(0).
void allocate_stoma_table(ModelState& m);

// The fixed placement written at start-up (fits the 100 x 100 lattice).
inline constexpr int kStartupStomaCount = 10;
inline constexpr int kStartupStomaCol[kStartupStomaCount] = {10, 10, 20, 30, 50,
                                                             60, 60, 80, 80, 80};
inline constexpr int kStartupStomaRow[kStartupStomaCount] = {20, 60, 40, 80, 30,
                                                             40, 70, 20, 40, 70};
void place_startup_stomata(ModelState& m);

// Start values, reset_lattice, allocate_stoma_table, the ten start-up stomata.
// Leaves the generator alone: the caller seeds it.
void start_up_model(ModelState& m);

// True when every stoma lies on a cell of the lattice and the arrays match
// `stoma_count`.
bool stomata_inside_lattice(const ModelState& m);

}  // namespace ombrisk
