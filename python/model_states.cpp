// The Model's state files and copies: save_state, load_state, copy.
#include <pybind11/stl/filesystem.h>

#include <filesystem>
#include <memory>

#include "datafile/state_file.h"
#include "python/python_model.h"

namespace py = pybind11;

namespace ombrisk::python {

namespace {

// Maps the file error to a Python exception: FileNotFoundError when the file cannot be found,
// ValueError for bad contents and OSError otherwise. The message is state_file_error_text's, and
// error_already_set carries the set exception out through pybind11.
[[noreturn]] void throw_state_error(const StateFileResult& r, const std::string& path) {
  const std::string text = state_file_error_text(r, path);
  PyObject* kind = r.error == FileError::cannot_find ? PyExc_FileNotFoundError
                   : r.error == FileError::bad_data  ? PyExc_ValueError
                                                     : PyExc_OSError;
  PyErr_SetString(kind, text.c_str());
  throw py::error_already_set();
}

// The module keeps no divergence or phases: a state it writes has none.
StateExtras extras_of(const PythonModel& pm) {
  // Only seed, view and steps_run are recorded; the other extras keep their default values.
  StateExtras extras;
  extras.seed = pm.seed;
  extras.view = pm.view;
  extras.steps_run = pm.steps_run;
  return extras;
}

// Refuses a model that is advancing, then copies its state, generator, seed, view, observing
// settings and step count into a new model; live_views and advancing are not copied.
std::unique_ptr<PythonModel> copy_of(const PythonModel& pm) {
  require_idle(pm);
  auto copy = std::make_unique<PythonModel>();
  copy->m = pm.m;
  copy->random = pm.random;
  copy->seed = pm.seed;
  copy->view = pm.view;
  copy->observing = pm.observing;
  copy->steps_run = pm.steps_run;
  return copy;
}

}  // namespace

void bind_states(py::class_<PythonModel>& cls) {
  cls.def(
      "save_state",
      [](PythonModel& pm, const std::filesystem::path& file) {
        // Saving only reads the model, so views may stay alive; it is refused only while another
        // thread advances.
        require_idle(pm);
        const std::string path = file.string();
        const StateFileResult r = save_state_file(pm.m, pm.random, extras_of(pm), path);
        if (!r.ok()) throw_state_error(r, path);
      },
      py::arg("path"),
      "The whole state as a state file (.npz): every p, the stomata with their J, the step, "
      "the generator, every field and the per-stoma arrays and per-cell maps, exactly; load_state (or ombrisk-batch --load-state, or "
      "the window's \"Open state...\") goes on from it bit for bit. numpy.load reads it.");

  cls.def(
      "load_state",
      [](PythonModel& pm, const std::filesystem::path& file) {
        // Loading replaces the model's storage, so it is refused while any NumPy array shares it.
        require_no_views(pm, "load_state");
        const std::string path = file.string();
        StateExtras extras;
        const StateFileResult r = load_state_file(pm.m, pm.random, extras, path);
        if (!r.ok()) throw_state_error(r, path);
        // These are copied only after a successful load, since a failure throws above.
        pm.seed = extras.seed;
        pm.view = extras.view;
        pm.steps_run = extras.steps_run;
      },
      py::arg("path"),
      "The whole state of a state file, its step, generator and seed included; a refused file "
      "(ValueError) leaves the model as it was.");

  // copy, __copy__ and __deepcopy__ all make the same independent model through copy_of.
  cls.def("copy", &copy_of,
          "A model of its own in the same state: the same steps give the same bits in both.");
  cls.def("__copy__", &copy_of);
  // memo is accepted for the copy protocol and not used.
  cls.def("__deepcopy__", [](const PythonModel& pm, py::object) { return copy_of(pm); },
          py::arg("memo"));
}

}  // namespace ombrisk::python
