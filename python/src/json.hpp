#pragma once

// The JSON form of packages (the library's, shared with the tool).

#include <pybind11/pybind11.h>

namespace vyr_python {

namespace py = pybind11;

void bind_json(py::module_& module);

}  // namespace vyr_python
