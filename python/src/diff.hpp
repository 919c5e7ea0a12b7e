#pragma once

// vyr_package.diff: the library's package diff, for records and views.

#include <pybind11/pybind11.h>

namespace vyr_python {

namespace py = pybind11;

// Binds Difference and diff(); Application and PackageView must be bound first.
void bind_diff(py::module_& module);

}  // namespace vyr_python
