// The compiled part of the ombrisk Python package (ombrisk._ombrisk): the
// stomata lattice model with its data as NumPy arrays.
#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>

#include "model/time_step.h"
#include "model/version.h"
#include "python/analysis_bindings.h"
#include "python/picture_array.h"
#include "python/python_model.h"

namespace py = pybind11;

PYBIND11_MODULE(_ombrisk, module) {
  // NumPy is imported now, while the import holds the module's lock: done
  // lazily, by the first array asked for, it ran inside a one-time static
  // initialisation that the import can leave (handing the GIL over) while
  // a second thread asking for its first array waits on that
  // initialisation holding the GIL.
  py::module_::import("numpy");
  py::detail::npy_api::get();
  module.doc() = "Stomata on a hexagonal leaf lattice: the Ombrisk model in NumPy.";
  module.attr("__version__") = ombrisk::ombrisk_version();
  module.def(
      "set_threads",
      [](long long count) {
        // As ombrisk-batch --threads takes it.
        if (count < 0 || count > 1024)
          throw py::value_error("set_threads: the count must be from 0 to 1024");
        ombrisk::set_step_threads(static_cast<int>(count));
      },
      py::arg("count"),
      "How many threads a step may use; 0 lets the model choose. Results never "
      "depend on it.");
  module.def("threads", &ombrisk::step_threads,
             "The thread count set_threads gave (0: the model chooses).");
  ombrisk::python::bind_model(module);
  ombrisk::python::bind_picture(module);
  ombrisk::python::bind_analysis(module);
}
