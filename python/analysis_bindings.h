// ombrisk.analysis: the lattice measures on a Model or on plain NumPy arrays.
#pragma once

#include <pybind11/pybind11.h>

namespace ombrisk::python {

void bind_analysis(pybind11::module_& module);

}  // namespace ombrisk::python
