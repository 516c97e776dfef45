// The Model class of the Python module: the same start, commands, fields and
// files as the window and ombrisk-batch, with refusals as Python exceptions.
#include "python/python_model.h"

#include <pybind11/numpy.h>
#include <pybind11/stl.h>
#include <pybind11/stl/filesystem.h>

#include <climits>
#include <cmath>
#include <limits>
#include <filesystem>
#include <ctime>
#include <optional>
#include <string>
#include <vector>

#include "datafile/data_file.h"
#include "model/commands.h"
#include "model/fields.h"
#include "model/leaf_variation.h"
#include "model/placement.h"
#include "model/run_steps.h"
#include "model/time_step.h"
#include "python/model_views.h"

namespace py = pybind11;

namespace ombrisk::python {

void require_idle(const PythonModel& pm) {
  // advancing is set by advance_steps for the length of a run; calls that read or change the model
  // check it first, so sharing one model between threads gives RuntimeError rather than a
  // half-stepped state.
  if (pm.advancing.load()) throw std::runtime_error("the model is advancing in another thread");
}

// require_idle runs first, so a running advance is reported before any view count.
void require_no_views(const PythonModel& pm, const char* what) {
  require_idle(pm);
  // live_views counts NumPy arrays that still share the model's storage; calls that would release
  // that storage are refused, with the count in the message.
  if (pm.live_views > 0) {
    throw py::buffer_error(std::string(what) + " would release the model's storage while " +
                           std::to_string(pm.live_views) +
                           " NumPy array(s) share it: delete them first");
  }
}

namespace {

// A placement that could not place every stoma is not a refusal: the model
// holds what was placed, as in the window. It is told as a warning, which a
// script may turn into an error.
int placed_count(const PlacementOutcome& outcome, const ModelState& m) {
  // placement_text gives null when there is nothing to tell, and then no warning is issued.
  if (const char* text = placement_text(outcome.status)) {
    std::string message = text;
    // Example: running out of attempts after 7 of 10 stomata appends " (7 of 10 stomata placed)"
    // to the text.
    if (outcome.status == PlacementStatus::out_of_attempts) {
      message += " (" + std::to_string(outcome.placed) + " of " +
                 std::to_string(m.stomata.stoma_count) + " stomata placed)";
    }
    // A nonzero return means a warnings filter turned the warning into an exception; that
    // exception is already set, so error_already_set raises it.
    if (PyErr_WarnEx(PyExc_RuntimeWarning, message.c_str(), 1) != 0) {
      throw py::error_already_set();
    }
  }
  // The count is returned even when short, so a script can compare it with stoma_count.
  return outcome.placed;
}

// A file the system refused raises OSError with its errno, which Python
// makes the matching subclass (FileNotFoundError, PermissionError,
// IsADirectoryError, ...); a file refused for its contents, ValueError.
void throw_file_error(FileError error, const std::string& name, const FileFailure& failure) {
  const std::string text = file_error_text(error, name, failure);
  // A file refused for its contents is ValueError, whatever errno holds.
  if (error == FileError::bad_data) throw py::value_error(text);
  if (failure.error_number != 0) {
    // Calling OSError(errno, text, filename) lets Python choose the subclass from errno; for
    // example, ENOENT gives FileNotFoundError with its filename set.
    PyObject* raised = PyObject_CallFunction(PyExc_OSError, "isO", failure.error_number,
                                             text.c_str(), py::str(name).ptr());
    if (raised != nullptr) {
      // Raised with its own type, so the subclass survives; if building it failed, that failure is
      // the pending exception that error_already_set raises.
      PyErr_SetObject(reinterpret_cast<PyObject*>(Py_TYPE(raised)), raised);
      Py_DECREF(raised);
    }
    throw py::error_already_set();
  }
  // No system error: a device or a pipe nothing writes to, say.
  PyErr_SetString(PyExc_OSError, text.c_str());
  throw py::error_already_set();
}

// Turns any failure of load_data_file into the matching Python exception, named for path.
void load_file(PythonModel& pm, const std::filesystem::path& file) {
  const std::string path = file.string();
  FileFailure failure;
  const FileError error = load_data_file(pm.m, path, pm.view, &failure);
  if (error != FileError::none) throw_file_error(error, path, failure);
}

// Like load_file, but for writing the model as a data file.
void save_file(const PythonModel& pm, const std::filesystem::path& file) {
  const std::string path = file.string();
  FileFailure failure;
  const FileError error = save_data_file(pm.m, path, pm.view, &failure);
  if (error != FileError::none) throw_file_error(error, path, failure);
}

// Border and spacing as the Stomata dialog takes them before placing: a
// border that does not fit the lattice is refused with nothing changed.
void take_border_and_spacing(PythonModel& pm, std::optional<int> border,
                             std::optional<double> spacing) {
  // A missing argument keeps the model's present value; both are checked before either is stored,
  // so a refusal changes nothing.
  const int b = border.value_or(pm.m.border);
  if (!placement_border_fits(b, pm.m.rows, pm.m.cols)) {
    throw py::value_error("Illegal border for this lattice!! (border " + std::to_string(b) +
                          " on the " + std::to_string(pm.m.rows) + " x " +
                          std::to_string(pm.m.cols) + " lattice)");
  }
  const double s = spacing.value_or(pm.m.spacing);
  // Only NaN and infinities are refused here.
  if (!std::isfinite(s)) throw py::value_error("spacing: not a number");
  pm.m.border = b;
  pm.m.spacing = s;
}

// Below this many cell updates a call keeps the GIL (a 100 x 100 lattice's
// few steps).
constexpr long long kKeepGilCellSteps = 50'000;

void advance_steps(PythonModel& pm, long long n) {
  if (n < 0) throw py::value_error("advance: the number of steps must be 0 or more");
  // steps_left bounds n, so the step counter cannot pass kLastStep.
  if (n > steps_left(pm.m)) {
    throw py::value_error("advance: the step counter would pass " + std::to_string(kLastStep));
  }
  bool idle = false;
  // Claims the model atomically: if another thread holds it, the exchange fails and this call
  // raises instead of stepping at the same time.
  if (!pm.advancing.compare_exchange_strong(idle, true)) {
    throw std::runtime_error("the model is advancing in another thread");
  }
  // The destructor clears the flag on every way out, including KeyboardInterrupt and exceptions
  // thrown by a step.
  struct Done {
    std::atomic<bool>& flag;
    ~Done() { flag.store(false); }
  } done{pm.advancing};
  // Steps in pieces of about a fixed amount of work, so that Ctrl-C is
  // noticed between them.
  const long long cells = std::max<long long>(1, static_cast<long long>(pm.m.rows) * pm.m.cols);
  // Each piece is about 20 million cell updates: a 100 x 100 lattice runs 2000 steps per piece, an
  // 800 x 800 lattice runs 31, and anything above 20 million cells runs one.
  const long long piece = std::max<long long>(1, 20'000'000 / cells);
  auto run = [&pm](long long steps) { pm.steps_run += run_steps(pm.m, steps).steps_run; };
  // Handing the GIL over and back costs more than a very short call takes,
  // and other threads run between such calls anyway.
  if (cells * n < kKeepGilCellSteps) {
    run(n);
    return;
  }
  long long left = n;
  while (left > 0) {
    const long long now = std::min(left, piece);
    {
      // Other Python threads run while this piece steps; the model is guarded by advancing, not by
      // the GIL.
      py::gil_scoped_release release;
      run(now);
    }
    left -= now;
    // Ctrl-C between pieces raises KeyboardInterrupt; steps already run stay counted in steps_run,
    // and done clears the flag.
    if (left > 0 && PyErr_CheckSignals() != 0) throw py::error_already_set();
  }
}

// The property's docstring, from the table: meaning, start value, check and
// whether a saved data file keeps it.
std::string field_docstring(const SettableField& f) {
  // The result reads "<meaning>.\n\nStarts at <start> and takes <allowed>; a saved data file keeps
  // it." or "does not keep it.".
  return std::string(f.meaning) + ".\n\nStarts at " + field_start_text(f) + " and takes " +
         std::string(field_allowed_text(f)) + "; a saved data file " +
         (f.in_data_file ? "keeps it." : "does not keep it.");
}

// A float for a real field, an int for a flag or a whole number.
py::cpp_function field_getter(const SettableField* f) {
  // real and spread fields return a float; every other kind returns the value cast to int.
  if (f->kind == FieldKind::real || f->kind == FieldKind::spread)
    return py::cpp_function([f](const PythonModel& pm) { return f->get(pm.m); });
  return py::cpp_function([f](const PythonModel& pm) { return static_cast<int>(f->get(pm.m)); });
}

// A NumPy array for a parameter that may vary by stoma or a field that may be
// a map; true when `value` was one and was taken.
bool set_array_field(PythonModel& pm, const SettableField& f, const py::object& value) {
  // Only NumPy arrays take this path; lists and scalars return false and fall through to the
  // single-value setter.
  if (!py::isinstance<py::array>(value)) return false;
  const std::string name(f.name);
  const auto a = py::array_t<double, py::array::forcecast | py::array::c_style>::ensure(value);
  if (!a) throw py::value_error(name + ": the array must hold numbers");
  std::string error;
  // The field's table entry decides the shape: 1-D for one value per stoma, or 2-D (rows, cols)
  // for a per-cell map. The size is judged by set_stoma_parameter or set_cell_map, and their error
  // text is raised.
  if (f.varies == FieldVaries::by_stoma) {
    if (a.ndim() != 1) throw py::value_error(name + ": an array over the stomata must be 1-D");
    error = set_stoma_parameter(pm.m, f.name,
                                std::vector<double>(a.data(), a.data() + a.size()));
  } else if (f.varies == FieldVaries::by_cell) {
    if (a.ndim() != 2) throw py::value_error(name + ": a map must be 2-D (rows, cols)");
    error = set_cell_map(pm.m, f.name, static_cast<int>(a.shape(0)), static_cast<int>(a.shape(1)),
                         std::vector<double>(a.data(), a.data() + a.size()));
  } else {
    throw py::value_error(name + " takes one value, not an array");
  }
  if (!error.empty()) throw py::value_error(error);
  return true;
}

// Adds one read-write property per settable field; each setter and getter keeps a pointer into
// settable_fields()'s table, which therefore has to outlive the class.
void bind_fields(py::class_<PythonModel>& cls) {
  for (const SettableField& field : settable_fields()) {
    const SettableField* f = &field;
    py::cpp_function set([f](PythonModel& pm, py::object value) {
      require_idle(pm);
      // An accepted array sets a varying parameter or map and returns here, without the
      // make_uniform below.
      if (set_array_field(pm, *f, value)) return;
      double v = 0.0;
      if (f->kind == FieldKind::flag) {
        // Any whole number Python can use as an index (int, bool, NumPy's
        // integers); a float, even 1.0, is not a flag.
        PyObject* index = PyNumber_Check(value.ptr()) && !PyFloat_Check(value.ptr())
                              ? PyNumber_Index(value.ptr())
                              : nullptr;
        // Strings, floats and objects without __index__ end here as ValueError, and any pending
        // error from PyNumber_Index is cleared first.
        if (index == nullptr) {
          PyErr_Clear();
          throw py::value_error(std::string(f->name) + " must be 0 or 1");
        }
        const long flag = PyLong_AsLong(index);
        Py_DECREF(index);
        // An int too large for long gives -1 with an error set; the error is cleared and the value
        // goes on as an invalid flag.
        if (flag == -1 && PyErr_Occurred()) PyErr_Clear();
        // Anything but 0 or 1 becomes -1, leaving the judgement and message to set_field's check.
        v = flag == 0 || flag == 1 ? static_cast<double>(flag) : -1.0;
      } else {
        try {
          v = value.cast<double>();
        } catch (const py::cast_error&) {
          throw py::value_error(std::string(f->name) + ": not a number");
        }
      }
      // An empty error means accepted; set_field's text otherwise.
      const std::string error = set_field(pm.m, *f, v);
      if (error.empty()) {
        // A single accepted value drops any per-stoma array or map for this field, so it applies
        // everywhere.
        make_uniform(pm.m, f->name);  // one value: uniform again
        return;
      }
      const std::string name(f->name);
      // Prefixes the field name unless the message already starts with it; rfind(name, 0) == 0 is
      // the prefix test.
      throw py::value_error(error.rfind(name, 0) == 0 ? error : name + ": " + error);
    });
    cls.def_property(std::string(f->name).c_str(), field_getter(f), set,
                     field_docstring(*f).c_str());
  }
}

}  // namespace

void bind_model(py::module_& module) {
  py::class_<PythonModel> cls(module, "Model", R"(The stomata lattice model.

Model(seed=None) starts as the window and ombrisk-batch start: a 100 x 100
lattice with ten fixed stomata, step 0, the generator seeded with `seed` (the
time in seconds when None).)");
  // seed is keyword-only. None takes the current time in seconds cut to 32 bits, so two models
  // made in the same second share a seed.
  cls.def(py::init([](std::optional<std::uint32_t> seed) {
            auto pm = std::make_unique<PythonModel>();
            pm->seed = seed.value_or(static_cast<std::uint32_t>(std::time(nullptr)));
            start_model(pm->m, pm->random, pm->seed);
            return pm;
          }),
          py::kw_only(), py::arg("seed") = py::none());

  bind_fields(cls);
  bind_states(cls);

  cls.def_property_readonly("seed", [](const PythonModel& pm) { return pm.seed; },
                            "The seed the random generator started from.");
  cls.def_property_readonly("rows", [](const PythonModel& pm) { return pm.m.rows; },
                            "Rows of the lattice (set with resize or load).");
  cls.def_property_readonly("cols", [](const PythonModel& pm) { return pm.m.cols; },
                            "Columns of the lattice (set with resize or load).");
  cls.def_property_readonly("step", [](const PythonModel& pm) { return pm.m.step; },
                            "Steps done since the lattice was last rebuilt.");
  cls.def_property_readonly("mean_p", [](const PythonModel& pm) { return pm.m.mean_p; },
                            "The mean p of the lattice after the last step.");
  cls.def(
      "varying",
      [](const PythonModel& pm, const std::string& name) -> py::object {
        // A per-stoma array is looked for first, then a map; an empty one means the parameter is
        // uniform and gives None.
        if (const std::vector<double>* a = stoma_parameter_array(pm.m, name)) {
          if (a->empty()) return py::none();
          // pybind11 copies the data into the new array, so changing the array does not change the
          // model.
          return py::array_t<double>(static_cast<py::ssize_t>(a->size()), a->data());
        }
        if (const PGrid* g = cell_map(pm.m, name)) {
          if (g->empty()) return py::none();
          return py::array_t<double>({g->rows, g->cols}, g->values.data());
        }
        throw py::value_error(name + " is neither a per-stoma parameter (" +
                              varying_field_names(FieldVaries::by_stoma) + ") nor a map (" +
                              varying_field_names(FieldVaries::by_cell) + ")");
      },
      py::arg("name"),
      "A copy of the per-stoma array or per-cell map for `name`, or None when it is uniform.");
  cls.def(
      "draw_spread",
      [](PythonModel& pm, const std::string& name, const std::string& kind, double mean,
         double sd, std::uint32_t seed) {
        require_idle(pm);
        // kind is checked here; name, mean and sd are left to draw_stoma_parameter, whose error
        // text is raised.
        if (kind != "normal" && kind != "log-normal")
          throw py::value_error("the spread is 'normal' or 'log-normal', not '" + kind + "'");
        const std::string error = draw_stoma_parameter(
            pm.m, name, kind == "normal" ? Spread::normal : Spread::log_normal, mean, sd, seed);
        if (!error.empty()) throw py::value_error(error);
      },
      py::arg("name"), py::arg("kind"), py::arg("mean"), py::arg("sd"), py::arg("seed") = 0,
      "Gives each stoma its own `name` (a field that may vary by stoma) drawn from a normal or "
      "log-normal distribution with this mean and sd, redrawn until valid, from `seed`.");
  cls.def_property_readonly(
      "heterogeneous", [](const PythonModel& pm) { return leaf_is_heterogeneous(pm.m); },
      "True when some parameter varies by stoma or cell, or the noise on J is on.");
  // Set through placement (place_stomata, randomize), which checks them against the lattice.
  for (const SettableField& field : model_fields()) {
    // Only placement-group fields are added, and read-only, since they change only through
    // place_stomata or randomize.
    if (field.group != FieldGroup::placement) continue;
    cls.def_property_readonly(std::string(field.name).c_str(), field_getter(&field),
                              field_docstring(field).c_str());
  }
  cls.def_property_readonly("stoma_count",
                            [](const PythonModel& pm) { return pm.m.stomata.stoma_count; },
                            "How many stomata the leaf has.");

  // p and stoma_j share the model's storage, per their docstrings, and require_no_views refuses
  // the calls that would release it while such arrays live.
  cls.def_property_readonly("p", &p_view, "p of every cell, (rows, cols) float64, shared");
  cls.def_property_readonly("stoma_j", &stoma_j_view, "J of every stoma, float64, shared");
  cls.def_property_readonly("stoma_cols", &stoma_col_view, "stoma columns, int32, read-only");
  cls.def_property_readonly("stoma_rows", &stoma_row_view, "stoma rows, int32, read-only");

  cls.def(
      "resize",
      [](PythonModel& pm, int side) {
        // The side is checked before views, so a bad size is ValueError even while arrays are
        // alive.
        if (!is_lattice_side(side)) {
          throw py::value_error("resize: the size must be 50, 100, 200, 400 or 800");
        }
        require_no_views(pm, "resize");
        const ResizeOutcome out = resize_to_dimension(pm.m, pm.random, side);
        return placed_count(out.placement, pm.m);
      },
      py::arg("n"),
      "A new n x n lattice with ten stomata at random; returns how many were placed.");

  cls.def(
      "place_stomata",
      [](PythonModel& pm, int count, std::optional<int> border, std::optional<double> spacing) {
        require_no_views(pm, "place_stomata");
        // The count, border and spacing are all checked before any stoma moves, so a refusal
        // leaves the model unchanged.
        const StomataRefusal refusal = check_new_count(pm.m, count);
        if (refusal != StomataRefusal::none) {
          throw py::value_error(std::string(refusal_text(refusal)) + " (" +
                                std::to_string(count) + "; at most " +
                                std::to_string(stoma_count_limit(pm.m)) + " on this lattice)");
        }
        take_border_and_spacing(pm, border, spacing);
        const StomataOutcome out = place_new_stomata(pm.m, pm.random, count);
        // Restarting after placement gives step 0 and every p 0 around the new stomata.
        restart_lattice(pm.m);
        return placed_count(out.placement, pm.m);
      },
      py::arg("count"), py::kw_only(), py::arg("border") = py::none(),
      py::arg("spacing") = py::none(),
      "`count` new stomata at random at least `spacing` apart inside `border`, then a "
      "restarted lattice; returns how many were placed.");

  cls.def(
      "randomize",
      [](PythonModel& pm, std::optional<int> border, std::optional<double> spacing) {
        require_no_views(pm, "randomize");
        const StomataRefusal refusal = check_stoma_count(pm.m);
        if (refusal != StomataRefusal::none) throw py::value_error(refusal_text(refusal));
        take_border_and_spacing(pm, border, spacing);
        const PlacementOutcome out = randomize_stomata(pm.m, pm.random);
        restart_lattice(pm.m);
        return placed_count(out, pm.m);
      },
      py::kw_only(), py::arg("border") = py::none(), py::arg("spacing") = py::none(),
      "The present stomata at new random places, then a restarted lattice.");

  cls.def(
      "restart",
      [](PythonModel& pm) {
        require_no_views(pm, "restart");
        restart_lattice(pm.m);
      },
      "The lattice anew: step 0, every p 0.");

  cls.def(
      "set_stomata",
      [](PythonModel& pm, const py::array_t<double, py::array::forcecast>& cols,
         const py::array_t<double, py::array::forcecast>& rows) {
        // Both must be 1-D; their equal length and positions are left to set_stoma_positions.
        if (cols.ndim() != 1 || rows.ndim() != 1) {
          throw py::value_error("set_stomata: the columns and rows must be 1-D");
        }
        // Taken as doubles, so a fraction is seen and refused rather than
        // cut off; every int32 position is exact in a double.
        auto narrow = [](const py::array_t<double, py::array::forcecast>& a, const char* what) {
          std::vector<int> out(static_cast<std::size_t>(a.size()));
          auto r = a.unchecked<1>();
          for (py::ssize_t i = 0; i < a.size(); ++i) {
            const double v = r(i);
            if (!std::isfinite(v) || v != std::floor(v)) {
              throw py::value_error("set_stomata: " + std::string(what) + "[" + std::to_string(i) +
                                    "] is not a whole number");
            }
            // Values outside int range are clamped so the conversion stays defined; the clamped
            // position is then judged by set_stoma_positions.
            out[static_cast<std::size_t>(i)] = v < INT_MIN ? INT_MIN : v > INT_MAX ? INT_MAX
                                                                                 : static_cast<int>(v);
          }
          return out;
        };
        const std::vector<int> c = narrow(cols, "cols");
        const std::vector<int> r = narrow(rows, "rows");
        // Views are checked after both arrays are converted, so a fractional position is reported
        // even while views exist.
        require_no_views(pm, "set_stomata");
        const std::string error = set_stoma_positions(pm.m, c, r);
        if (!error.empty()) throw py::value_error("set_stomata: " + error);
        // The lattice restarts only once the new positions are accepted.
        restart_lattice(pm.m);
      },
      py::arg("cols"), py::arg("rows"),
      "Stoma i on column cols[i], row rows[i] (checked as a whole), then a restarted lattice.");

  cls.def(
      "load",
      [](PythonModel& pm, const std::filesystem::path& file) {
        require_no_views(pm, "load");
        load_file(pm, file);
      },
      py::arg("path"),
      "The header and stomata of a data file, on a restarted lattice (as \"Load params\").");

  cls.def(
      "save",
      [](PythonModel& pm, const std::filesystem::path& file) {
        // Saving leaves the storage in place, so only a running advance blocks it.
        require_idle(pm);
        save_file(pm, file);
      },
      py::arg("path"), "The whole model as a data file, byte for byte as \"Save\" writes it.");

  cls.def_property(
      "open_threshold",
      [](const PythonModel& pm) { return open_threshold(pm.m, pm.observing); },
      [](PythonModel& pm, std::optional<double> threshold) {
        // NaN and infinity are refused, which keeps NaN free to stand for None.
        if (threshold && !std::isfinite(*threshold)) {
          throw py::value_error("open_threshold: not a number");
        }
        // None is stored as NaN, the mark that returns the threshold to its default.
        pm.observing.open_threshold =
            threshold.value_or(std::numeric_limits<double>::quiet_NaN());
      },
      "The J above which a stoma counts as open; None sets it back to Jmax / 2.");

  cls.def(
      "observables",
      [](const PythonModel& pm) {
        // Observing while another thread steps is refused; the returned dict is built fresh on
        // each call.
        require_idle(pm);
        const Observables o = observe(pm.m, pm.observing);
        py::dict d;
        d["step"] = pm.m.step;
        d["mean_j"] = o.stomata.mean_j;
        d["total_j"] = o.stomata.total_j;
        d["open_fraction"] = o.stomata.open_fraction;
        d["mean_p"] = o.mean_p;
        d["p_min"] = o.p_min;
        d["p_max"] = o.p_max;
        d["diverged"] = o.diverged;
        return d;
      },
      "The whole-leaf quantities now: mean and total J, the fraction of stomata open, "
      "mean p, the lattice's p bounds and whether the run has diverged.");

  // n defaults to 1 and is checked by advance_steps before the model is claimed.
  cls.def("advance", &advance_steps, py::arg("n") = 1,
          "n time steps, without the GIL: other Python threads run meanwhile, but must not "
          "write the model's arrays until it returns.");
}

}  // namespace ombrisk::python
