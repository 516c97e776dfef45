/*
 * Sets, draws and drops the per-stoma arrays and per-cell maps held in ModelState::variation,
 * checking every value before anything is replaced, so a refused array or map leaves the model
 * unchanged. array_of and map_of turn a field name into its member for const and non-const models
 * alike, and a null result is how each function tells that a field cannot vary that way.
 * draw_stoma_parameter makes its values from the noise generator and passes them through
 * set_stoma_parameter for the same checks. Each change to a per-stoma array takes a fresh
 * stoma_revision from one process-wide counter; map changes take none.
 */
#include "model/leaf_variation.h"

#include <atomic>
#include <cmath>

#include "model/step/exp_vector.h"
#include "model/stoma_noise.h"

namespace ombrisk {

namespace {

// The flux needs Jmax, Jo and a above 0; pminj is a position on the p axis.
bool must_be_positive(std::string_view name) { return name != "pminj"; }

// log(1 + x) for x >= 0 to within a few units in the last place, from our
// own logarithm: the C library's differ between systems in the last bit.
double log_one_plus(double x) {
  // When x is below half a unit in the last place of 1, u rounds to exactly 1, and log(1 + x) is x
  // to within rounding, which also keeps the division below away from 0 / 0.
  const double u = 1.0 + x;
  if (u == 1.0) return x;
  // The rounding of 1 + x undone: u - 1 is exact.
  return portable_log(u) * (x / (u - 1.0));
}

// exp(x) as the step takes it, so that a drawn value is the same on every
// system.
double step_exp(double x) {
  // The step's exponential works on arrays in place, so a single value goes through it as an array
  // of one.
  step_detail::exp_in_place(&x, 1);
  return x;
}

// The list of names that may vary comes from the field table, e.g. "kepi cannot vary by stoma
// (Jmax, ... can)".
std::string cannot_vary_by_stoma(std::string_view name) {
  return std::string(name) + " cannot vary by stoma (" +
         varying_field_names(FieldVaries::by_stoma) + " can)";
}

// For a const M the result is a pointer to const, so one body serves both overloads of
// stoma_parameter_array; any other name gives nullptr.
template <class M>
auto* array_of(M& m, std::string_view name) {
  auto& v = m.variation;
  return name == "Jmax" ? &v.Jmax : name == "Jo" ? &v.Jo : name == "a" ? &v.a
                         : name == "pminj"       ? &v.pminj
                                                 : nullptr;
}

template <class M>
auto* map_of(M& m, std::string_view name) {
  auto& v = m.variation;
  return name == "kin" ? &v.kin : name == "leaf_p" ? &v.leaf_p : nullptr;
}

// A revision no arrays of any model have had yet.
void renew_revision(ModelState& m) {
  // The counter starts at 0 and one is added to what fetch_add returns, so the first revision
  // handed out is 1 and 0 stays free to mean never set.
  static std::atomic<unsigned long long> last{0};
  m.variation.stoma_revision = last.fetch_add(1, std::memory_order_relaxed) + 1;
}

// The index goes into the message, e.g. "Jmax[3] must be above 0"; for pminj only finiteness is
// checked, so -12 passes.
std::string value_error(std::string_view name, double x, std::size_t i) {
  const std::string where = std::string(name) + "[" + std::to_string(i) + "]";
  if (!std::isfinite(x)) return where + " is not a finite number";
  if (must_be_positive(name) && !(x > 0.0)) return where + " must be above 0";
  return {};
}

}  // namespace

std::vector<double>* stoma_parameter_array(ModelState& m, std::string_view name) {
  return array_of(m, name);
}
const std::vector<double>* stoma_parameter_array(const ModelState& m, std::string_view name) {
  return array_of(m, name);
}
PGrid* cell_map(ModelState& m, std::string_view name) { return map_of(m, name); }
const PGrid* cell_map(const ModelState& m, std::string_view name) { return map_of(m, name); }

std::string set_stoma_parameter(ModelState& m, std::string_view name, std::vector<double> values) {
  std::vector<double>* target = array_of(m, name);
  if (!target) return cannot_vary_by_stoma(name);
  // An empty vector skips every check and clears the array, which makes the parameter uniform, and
  // the revision is still renewed.
  if (!values.empty()) {
    // E.g. 5 values while the table has 10 stomata gives "Jmax has 5 values for 10 stomata".
    if (values.size() != static_cast<std::size_t>(m.stomata.stoma_count)) {
      return std::string(name) + " has " + std::to_string(values.size()) +
             " values for " + std::to_string(m.stomata.stoma_count) + " stomata";
    }
    // The first bad entry ends the check before the target is touched.
    for (std::size_t i = 0; i < values.size(); ++i) {
      std::string error = value_error(name, values[i], i);
      if (!error.empty()) return error;
    }
  }
  *target = std::move(values);
  renew_revision(m);
  return {};
}

std::string set_cell_map(ModelState& m, std::string_view name, int rows, int cols,
                         std::vector<double> values) {
  PGrid* target = map_of(m, name);
  if (!target) {
    return std::string(name) + " cannot be a map (" + varying_field_names(FieldVaries::by_cell) +
           " can)";
  }
  // Clearing a map does not renew stoma_revision, which counts only per-stoma arrays.
  if (rows == 0 && cols == 0 && values.empty()) {
    *target = PGrid{};
    return {};
  }
  // The map must match the lattice exactly: a 50 x 50 map on a 100 x 100 lattice is refused.
  if (rows != m.rows || cols != m.cols) {
    return "the " + std::string(name) + " map is " + std::to_string(rows) + " x " +
           std::to_string(cols) + ", the lattice " + std::to_string(m.rows) + " x " +
           std::to_string(m.cols);
  }
  if (values.size() != static_cast<std::size_t>(rows) * static_cast<std::size_t>(cols)) {
    return "the " + std::string(name) + " map does not have rows x cols values";
  }
  for (std::size_t i = 0; i < values.size(); ++i) {
    const double x = values[i];
    // The flat index is read row by row: with 100 columns, entry 250 is row 2, column 50.
    const std::string where = "the " + std::string(name) + " map at row " +
                              std::to_string(i / cols) + ", column " + std::to_string(i % cols);
    if (!std::isfinite(x)) return where + " is not a finite number";
    // Only kin has a lower bound; any finite leaf_p is accepted.
    if (name == "kin" && x < 0.0) return where + " is below 0";
  }
  *target = PGrid{rows, cols, std::move(values)};
  return {};
}

std::string draw_stoma_parameter(ModelState& m, std::string_view name, Spread spread,
                                 double mean, double sd, std::uint32_t seed) {
  if (!array_of(m, name)) return cannot_vary_by_stoma(name);
  if (!std::isfinite(mean)) return "the mean of " + std::string(name) + " is not a finite number";
  if (!std::isfinite(sd) || sd < 0.0) {
    return "the spread of " + std::string(name) + " must be a finite number, 0 or more";
  }
  double mu = mean, sigma = sd;
  // For a normal spread mu and sigma are the mean and sd as given. Worked case: mean 1, sd 0 gives
  // v = 0, sigma 0 and mu = log 1 = 0, so every stoma gets exp(0) = 1.
  if (spread == Spread::log_normal) {
    if (!(mean > 0.0)) return "a log-normal " + std::string(name) + " needs a mean above 0";
    // The normal of the log whose exponential has this mean and sd.
    const double v = log_one_plus((sd / mean) * (sd / mean));
    sigma = std::sqrt(v);  // correctly rounded everywhere
    mu = portable_log(mean) - v / 2.0;
  }
  const int n = m.stomata.stoma_count;
  std::vector<double> values(static_cast<std::size_t>(n));
  // Each stoma's draws use steps 0, 1, ... of its own counter, a stream apart
  // from the noise's (which runs on the model's steps with noise_seed).
  constexpr int kTries = 1000;
  // The seed fills the low 32 bits under a fixed high half, so the draws depend on the seed alone
  // and not on noise_seed.
  const std::uint64_t key = (std::uint64_t{0x5eed} << 32) | seed;
  for (int i = 0; i < n; ++i) {
    bool ok = false;
    // Stoma i's try t reads counter t of stream i, so a stoma's value depends only on the seed,
    // its index and how many of its own tries failed, never on the other stomata.
    for (int t = 0; t < kTries && !ok; ++t) {
      const double z = noise_normal(key, static_cast<std::uint64_t>(t), static_cast<std::uint32_t>(i));
      double x = mu + sigma * z;
      if (spread == Spread::log_normal) x = step_exp(x);
      // The index passed is only for a message that is thrown away; just whether the value is
      // accepted matters here.
      ok = value_error(name, x, 0).empty();
      if (ok) values[i] = x;
    }
    // One stoma with no valid value in 1000 tries refuses the whole draw, and the model keeps its
    // old array.
    if (!ok) return "a spread of " + std::string(name) + " that seldom gives a valid value";
  }
  // The drawn values are checked again there, and it stores them and renews the revision.
  return set_stoma_parameter(m, name, std::move(values));
}

// A field has at most one of the two, so for a plain field such as kepi neither branch runs.
void make_uniform(ModelState& m, std::string_view name) {
  if (std::vector<double>* a = array_of(m, name)) {
    a->clear();
    renew_revision(m);
  }
  if (PGrid* g = map_of(m, name)) *g = PGrid{};
}

void drop_stale_variation(ModelState& m) {
  // A negative stoma count counts as 0, so then every non-empty array is stale.
  const auto n = static_cast<std::size_t>(std::max(0, m.stomata.stoma_count));
  for (std::vector<double>* a : {&m.variation.Jmax, &m.variation.Jo, &m.variation.a,
                                 &m.variation.pminj}) {
    if (!a->empty() && a->size() != n) {
      a->clear();
      renew_revision(m);
    }
  }
  for (PGrid* g : {&m.variation.kin, &m.variation.leaf_p}) {
    if (!g->empty() && (g->rows != m.rows || g->cols != m.cols)) *g = PGrid{};
  }
}

bool leaf_is_heterogeneous(const ModelState& m) {
  // Noise with a non-zero sd makes the leaf heterogeneous even when no array or map is set.
  return m.variation.stomata_vary() || m.variation.cells_vary() || m.params.j_noise_sd != 0.0;
}

}  // namespace ombrisk
