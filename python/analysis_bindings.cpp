/*
 * Builds the ombrisk.analysis submodule, whose functions take either a live Model or plain NumPy
 * arrays, turn them into flat C++ vectors with checked shapes, call the lattice measures and
 * return SimpleNamespace records of scalars and arrays. Input goes through read_grid for a whole
 * field, read_sites for stoma positions with one value each, or read_series for a 1-D series. A
 * Model argument passes through as_model, which refuses a model another thread is advancing.
 * patch_record, cluster_record and profile_record shape the results, so both overloads of a
 * function return the same fields.
 */
#include "python/analysis_bindings.h"

#include <pybind11/numpy.h>
#include <pybind11/stl.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "analysis/distance_profile.h"
#include "analysis/hex_lattice.h"
#include "analysis/model_measures.h"
#include "analysis/patches.h"
#include "analysis/time_series.h"
#include "python/python_model.h"

namespace py = pybind11;

namespace ombrisk::python {

namespace {

using namespace ombrisk::analysis;
using Doubles = py::array_t<double, py::array::c_style | py::array::forcecast>;
using Ints = py::array_t<int, py::array::c_style | py::array::forcecast>;

// Builds a types.SimpleNamespace from the keyword fields, so callers read results as attributes
// (r.count) rather than by key.
py::object record(py::kwargs fields) {
  return py::module_::import("types").attr("SimpleNamespace")(**fields);
}

template <typename T>
py::array_t<T> to_array(const std::vector<T>& v) {
  // pybind11 copies v's elements into a new 1-D array of v.size() entries, so the array does not
  // depend on v after return; an empty vector gives a length-0 array.
  return py::array_t<T>(static_cast<py::ssize_t>(v.size()), v.data());
}

// The match is exact and case-sensitive; any other text raises ValueError quoting what was given.
Side read_side(const std::string& side) {
  if (side == "above") return Side::above;
  if (side == "below") return Side::below;
  throw py::value_error("side must be 'above' or 'below', not '" + side + "'");
}

// A model that no other thread is advancing.
PythonModel* as_model(const py::object& o) {
  // Anything that is not a Model gives null, so callers can fall back to array input or raise
  // TypeError; a Model that is advancing raises RuntimeError through require_idle instead.
  if (!py::isinstance<PythonModel>(o)) return nullptr;
  PythonModel& pm = o.cast<PythonModel&>();
  require_idle(pm);
  return &pm;
}

// A (rows, cols) float64 grid: a model's p (copied) or a 2-D array.
struct Grid {
  std::vector<double> values;
  int rows = 0, cols = 0;
};
Grid read_grid(const py::object& o, const char* what) {
  Grid g;
  if (PythonModel* pm = as_model(o)) {
    g.rows = pm->m.rows;
    g.cols = pm->m.cols;
    // p is copied, so the grid stays fixed even if the model later steps; its row-major order
    // matches the array branch below.
    g.values = pm->m.p_current.values;
    return g;
  }
  // ensure converts to C-ordered float64, so int or Fortran-ordered arrays are accepted; a failed
  // conversion gives an empty handle, which the next check turns into ValueError.
  const Doubles a = Doubles::ensure(o);
  if (!a || a.ndim() != 2 || a.shape(0) < 1 || a.shape(1) < 1)
    throw py::value_error(std::string(what) + " must be a Model or a 2-D array of numbers");
  // Refuses a cell count that would not fit an int without computing the product: 50000 x 50000 is
  // 2.5e9 cells, above INT_MAX (about 2.1e9), and is refused.
  if (a.shape(0) > std::numeric_limits<int>::max() / a.shape(1))
    throw py::value_error(std::string(what) + " is too large");
  g.rows = static_cast<int>(a.shape(0));
  g.cols = static_cast<int>(a.shape(1));
  g.values.assign(a.data(), a.data() + a.size());
  return g;
}

// Stoma positions and values, checked against the lattice.
struct Sites {
  int rows = 0, cols = 0;
  std::vector<int> row, col;
  std::vector<double> value;
};
// Copies three equal-length 1-D arrays into Sites for a rows x cols lattice; zero stomata are
// accepted. Positions go through forcecast to int before the bounds check, and the first stoma
// outside the lattice is named by index in the error.
Sites read_sites(int rows, int cols, const py::object& row, const py::object& col,
                 const py::object& value) {
  if (rows < 1 || cols < 1) throw py::value_error("rows and cols must be at least 1");
  const Ints r = Ints::ensure(row), c = Ints::ensure(col);
  const Doubles v = Doubles::ensure(value);
  if (!r || !c || !v || r.ndim() != 1 || c.ndim() != 1 || v.ndim() != 1)
    throw py::value_error("stoma_rows, stoma_cols and the values must be 1-D arrays of numbers");
  if (r.size() != c.size() || r.size() != v.size())
    throw py::value_error("stoma_rows, stoma_cols and the values must have one length");
  Sites s{rows, cols, {r.data(), r.data() + r.size()}, {c.data(), c.data() + c.size()},
          {v.data(), v.data() + v.size()}};
  for (std::size_t i = 0; i < s.row.size(); ++i) {
    if (s.row[i] < 0 || s.row[i] >= rows || s.col[i] < 0 || s.col[i] >= cols)
      throw py::value_error("stoma " + std::to_string(i) + " at row " + std::to_string(s.row[i]) +
                            ", column " + std::to_string(s.col[i]) + " lies outside the " +
                            std::to_string(rows) + " x " + std::to_string(cols) + " lattice");
  }
  return s;
}

// Copies the model's own stoma table, with each stoma's J as its value; no bounds check is made,
// as the positions come from the model itself.
Sites model_sites(const PythonModel& pm) {
  const StomaTable& st = pm.m.stomata;
  return {pm.m.rows, pm.m.cols, st.stoma_row, st.stoma_col, st.stoma_j};
}

double model_open_j(const PythonModel& pm, const std::optional<double>& open_threshold) {
  // An explicit threshold wins; otherwise the model's open threshold, computed from its observing
  // settings, is used.
  return open_threshold ? *open_threshold : ombrisk::open_threshold(pm.m, pm.observing);
}

// A missing value takes fallback; a negative result raises ValueError, so callers always get 0 or
// more.
int read_distance(std::optional<int> d, int fallback, const char* what) {
  const int v = d ? *d : fallback;
  if (v < 0) throw py::value_error(std::string(what) + " must be 0 or more");
  return v;
}

// Packs a patch labelling into a record: labels become a (rows, cols) int32 array filled in
// row-major order, so l.labels is expected to hold rows * cols entries.
py::object patch_record(const Labelling& l, int rows, int cols, double threshold) {
  const PatchSummary s = summarize(l.sizes);
  py::array_t<std::int32_t> labels({rows, cols});
  std::copy(l.labels.begin(), l.labels.end(), labels.mutable_data());
  py::kwargs k;
  k["count"] = s.count;
  k["sizes"] = to_array(l.sizes);
  k["largest"] = s.largest;
  k["mean"] = s.mean;
  k["labels"] = labels;
  k["threshold"] = threshold;
  return record(k);
}

// Like patch_record, but labels stay one per stoma in table order as a flat array, and no
// threshold is recorded.
py::object cluster_record(const Labelling& l) {
  const PatchSummary sum = summarize(l.sizes);
  py::kwargs k;
  k["count"] = sum.count;
  k["sizes"] = to_array(l.sizes);
  k["largest"] = sum.largest;
  k["mean"] = sum.mean;
  k["labels"] = to_array(l.labels);
  return record(k);
}

py::object profile_record(const DistanceProfile& d) {
  // Builds the distance axis with one entry per profile bin: four bins give [0, 1, 2, 3].
  std::vector<int> k(d.pairs.size());
  for (std::size_t i = 0; i < k.size(); ++i) k[i] = static_cast<int>(i);
  py::kwargs r;
  r["distance"] = to_array(k);
  r["pairs"] = to_array(d.pairs);
  r["correlation"] = to_array(d.correlation);
  r["variogram"] = to_array(d.variogram);
  r["mean"] = d.mean;
  r["variance"] = d.variance;
  r["members"] = d.members;
  // length is derived from the correlation array here, so it equals what correlation_length()
  // returns for the same profile.
  r["length"] = correlation_length(d.correlation);
  return record(r);
}

// Copies a 1-D float64 series; an empty one is accepted and left to the measure that receives it.
std::vector<double> read_series(const py::object& o, const char* what) {
  const Doubles a = Doubles::ensure(o);
  if (!a || a.ndim() != 1) throw py::value_error(std::string(what) + " must be a 1-D array");
  return {a.data(), a.data() + a.size()};
}

}  // namespace

// Registers every analysis function on a submodule of module and also puts that submodule into
// sys.modules.
void bind_analysis(py::module_& module) {
  py::module_ m = module.def_submodule(
      "analysis",
      "Measures on the hexagonal lattice: neighbours and distance, patches, clusters of "
      "open stomata, correlation and variogram against distance, oscillations and step "
      "responses. Each takes a Model or plain NumPy arrays (saved .npy fields included).");
  // `import ombrisk.analysis` finds it too.
  py::module_::import("sys").attr("modules")["ombrisk.analysis"] = m;

  // An out-of-lattice cell is refused before hex_neighbours runs; n has room for kMaxNeighbours
  // cells and k says how many lie inside, so an edge or corner cell returns fewer pairs.
  m.def(
      "neighbours",
      [](int rows, int cols, int row, int col) {
        if (row < 0 || row >= rows || col < 0 || col >= cols)
          throw py::value_error("the cell lies outside the lattice");
        Cell n[kMaxNeighbours];
        const int k = hex_neighbours(rows, cols, {row, col}, n);
        std::vector<std::pair<int, int>> out;
        for (int i = 0; i < k; ++i) out.emplace_back(n[i].row, n[i].col);
        return out;
      },
      py::arg("rows"), py::arg("cols"), py::arg("row"), py::arg("col"),
      "The (row, col) of the cell's neighbours inside the lattice, in the time step's order.");
  m.def(
      "distance",
      [](int row_a, int col_a, int row_b, int col_b) {
        return hex_distance({row_a, col_a}, {row_b, col_b});
      },
      py::arg("row_a"), py::arg("col_a"), py::arg("row_b"), py::arg("col_b"),
      "The fewest neighbour steps between two cells.");
  // Model only: the open threshold J is resolved from the model or from open_threshold, then
  // turned into a p through the model's parameters.
  m.def(
      "opening_p",
      [](py::object model, std::optional<double> open_threshold) {
        PythonModel* pm = as_model(model);
        if (!pm) throw py::type_error("opening_p takes a Model");
        return opening_p(pm->m.params, model_open_j(*pm, open_threshold));
      },
      py::arg("model"), py::arg("open_threshold") = py::none(),
      "The p at which a stoma's J equals the open threshold (the model's by default).");

  m.def(
      "patches",
      [](py::object field, std::optional<double> threshold, const std::string& side) {
        const Side s = read_side(side);
        const Grid g = read_grid(field, "field");
        double t = 0.0;
        // An explicit threshold is used as given, except that NaN is refused.
        if (threshold) {
          t = *threshold;
          if (std::isnan(t)) throw py::value_error("the threshold is not a number");
        } else {
          // The field's mean over the cells that are not NaN.
          double sum = 0.0;
          long long n = 0;
          for (double v : g.values) {
            if (!std::isnan(v)) {
              sum += v;
              ++n;
            }
          }
          // Example: values 1, NaN, 3 give n = 2 and t = 2.0; an all-NaN field has n = 0 and t
          // becomes NaN.
          t = n > 0 ? sum / static_cast<double>(n) : std::numeric_limits<double>::quiet_NaN();
        }
        return patch_record(label_patches(g.values.data(), g.rows, g.cols, t, s), g.rows, g.cols,
                            t);
      },
      py::arg("field"), py::arg("threshold") = py::none(), py::arg("side") = "above",
      "Connected regions (six neighbours) of the cells whose value is above (or below) the "
      "threshold (by default the field's mean). field: a Model (its p) or a 2-D array, "
      "NaN cells in no patch. Returns count, sizes, largest, mean, labels (0 outside, 1.. "
      "numbered row by row) and threshold.");

  // Model overload: it takes the model's stomata and J, with distance defaulting to 2 and checked
  // to be 0 or more by read_distance.
  m.def(
      "clusters",
      [](py::object model, int distance, std::optional<double> open_threshold) {
        PythonModel* pm = as_model(model);
        if (!pm) throw py::type_error("clusters takes a Model, or rows, cols, stoma_rows, "
                                      "stoma_cols, j and open_threshold");
        const Sites s = model_sites(*pm);
        const Labelling l = cluster_open_stomata(s.row.data(), s.col.data(), s.value.data(),
                                                 static_cast<int>(s.row.size()),
                                                 model_open_j(*pm, open_threshold),
                                                 read_distance(distance, 0, "distance"));
        return cluster_record(l);
      },
      py::arg("model"), py::arg("distance") = 2, py::arg("open_threshold") = py::none());
  // Array overload: pybind11 tries the overloads in order, and a call with these seven arguments
  // or their keywords does not fit the Model form, so it lands here. The positions are checked
  // against rows x cols, and open_threshold must be given.
  m.def(
      "clusters",
      [](int rows, int cols, py::object stoma_rows, py::object stoma_cols, py::object j,
         double open_threshold, int distance) {
        const Sites s = read_sites(rows, cols, stoma_rows, stoma_cols, j);
        const Labelling l =
            cluster_open_stomata(s.row.data(), s.col.data(), s.value.data(),
                                 static_cast<int>(s.row.size()), open_threshold,
                                 read_distance(distance, 0, "distance"));
        return cluster_record(l);
      },
      py::arg("rows"), py::arg("cols"), py::arg("stoma_rows"), py::arg("stoma_cols"),
      py::arg("j"), py::arg("open_threshold"), py::arg("distance") = 2,
      "Clusters of open stomata (J above the open threshold), joined when a chain of open "
      "stomata links them with steps of at most `distance` cells. Returns count, sizes, "
      "largest, mean and labels (per stoma: 0 shut, 1.. in table order).");

  m.def(
      "correlation",
      [](py::object field, std::optional<int> max_distance) {
        const Grid g = read_grid(field, "field");
        // The default maximum distance is a quarter of the shorter side, at least 1: a 100 x 60
        // grid gives 15, and a 3 x 3 grid gives 1.
        const int k = read_distance(max_distance, std::max(1, std::min(g.rows, g.cols) / 4),
                                    "max_distance");
        return profile_record(field_profile(g.values.data(), g.rows, g.cols, k));
      },
      py::arg("field"), py::arg("max_distance") = py::none(),
      "The correlation and variogram of a field (a Model's p or a 2-D array; NaN cells "
      "left out) against hexagonal distance 0..max_distance (default a quarter of the "
      "shorter side). Returns distance, pairs, correlation, variogram, mean, variance, "
      "members and length (where the correlation falls to 1/e).");
  // value selects what is correlated: "j" uses each stoma's J as is, and "open" turns it into 0/1
  // openness first.
  m.def(
      "stoma_correlation",
      [](py::object model, const std::string& value, std::optional<int> max_distance,
         std::optional<double> open_threshold) {
        PythonModel* pm = as_model(model);
        if (!pm) throw py::type_error("stoma_correlation takes a Model, or rows, cols, "
                                      "stoma_rows, stoma_cols and values");
        Sites s = model_sites(*pm);
        if (value == "open") {
          const double t = model_open_j(*pm, open_threshold);
          // J strictly above t counts as open (1.0), and equal or below counts as shut (0.0). For
          // example, with t = 0.5, J values 0.5 and 0.7 become 0 and 1.
          for (double& v : s.value) v = v > t ? 1.0 : 0.0;
        } else if (value != "j") {
          throw py::value_error("value must be 'j' or 'open', not '" + value + "'");
        }
        const int k = read_distance(max_distance, std::max(1, std::min(s.rows, s.cols) / 4),
                                    "max_distance");
        return profile_record(site_profile(s.rows, s.cols, s.row.data(), s.col.data(),
                                           s.value.data(), static_cast<int>(s.row.size()), k));
      },
      py::arg("model"), py::arg("value") = "j", py::arg("max_distance") = py::none(),
      py::arg("open_threshold") = py::none());
  m.def(
      "stoma_correlation",
      [](int rows, int cols, py::object stoma_rows, py::object stoma_cols, py::object values,
         std::optional<int> max_distance) {
        // Unlike the Model form, the values are used as given; there is no "open" conversion here.
        const Sites s = read_sites(rows, cols, stoma_rows, stoma_cols, values);
        const int k = read_distance(max_distance, std::max(1, std::min(rows, cols) / 4),
                                    "max_distance");
        return profile_record(site_profile(rows, cols, s.row.data(), s.col.data(),
                                           s.value.data(), static_cast<int>(s.row.size()), k));
      },
      py::arg("rows"), py::arg("cols"), py::arg("stoma_rows"), py::arg("stoma_cols"),
      py::arg("values"), py::arg("max_distance") = py::none(),
      "The correlation and variogram of a value per stoma (a Model's J, or its openness with "
      "value='open'; or any values at given positions) against the hexagonal distance "
      "between the stomata. Same record as correlation().");
  m.def(
      "correlation_length",
      [](py::object correlation) {
        // The series is read as-is; how NaN or an empty array is handled is up to
        // correlation_length.
        return correlation_length(read_series(correlation, "correlation"));
      },
      py::arg("correlation"),
      "Where a correlation (indexed by distance) first falls to 1/e, interpolated; NaN if "
      "it never does.");

  m.def(
      "oscillation",
      [](py::object series, double interval) {
        // The negated comparison also refuses NaN, and isfinite refuses infinity, so 0, -1, nan
        // and inf all raise.
        if (!(interval > 0.0) || !std::isfinite(interval))
          throw py::value_error("interval must be a positive number");
        const std::vector<double> x = read_series(series, "series");
        // The sample count is passed as x.size(), so an empty series reaches dominant_oscillation
        // with length 0.
        const Oscillation o = dominant_oscillation(x.data(), x.size(), interval);
        py::kwargs k;
        k["period"] = o.period;
        k["amplitude"] = o.amplitude;
        return record(k);
      },
      py::arg("series"), py::arg("interval") = 1.0,
      "The period and amplitude of the sine wave that best fits the series (sampled every "
      "`interval`) once its mean and linear trend are taken out; period NaN for a series "
      "that does not vary.");
  m.def(
      "step_response",
      [](py::object series, double change_time, py::object times) {
        const std::vector<double> x = read_series(series, "series");
        std::vector<double> t;
        if (times.is_none()) {
          // The default times are the sample indices 0 .. n-1, which already increase.
          for (std::size_t i = 0; i < x.size(); ++i) t.push_back(static_cast<double>(i));
        } else {
          t = read_series(times, "times");
          if (t.size() != x.size()) throw py::value_error("times and series differ in length");
          // Times must increase strictly, and the negated test also catches NaN, so [0, 1, 1] and
          // [0, nan] both raise.
          for (std::size_t i = 1; i < t.size(); ++i) {
            if (!(t[i] > t[i - 1])) throw py::value_error("times must increase");
          }
        }
        // change_time is not checked against the times; any value is passed on as given.
        const StepResponse r = step_response(t.data(), x.data(), x.size(), change_time);
        py::kwargs k;
        k["before"] = r.before;
        k["after"] = r.after;
        k["change"] = r.change;
        k["half_time"] = r.half_time;
        k["overshoot"] = r.overshoot;
        k["wrong_way"] = r.wrong_way;
        return record(k);
      },
      py::arg("series"), py::arg("change_time"), py::arg("times") = py::none(),
      "The response to a change made at change_time (times default to 0, 1, 2, ...): before "
      "(mean of the last tenth before it), after (mean of the last tenth), change, half_time, overshoot and wrong_way (fractions "
      "of the change).");
}

}  // namespace ombrisk::python
