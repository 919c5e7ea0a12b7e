#pragma once

// A package's profiling plans as NumPy columns, one row per step, read from a PackageView's plans
// in place: no record or Python object is built per step.

#include "package_view.hpp"

namespace vyr_python {

void bind_plan_columns(py::class_<PythonView>& type);

}  // namespace vyr_python
