#pragma once

// PackageView: a package read in place, from a mapped file or a Python buffer, whose segment data
// Python sees as read-only memoryviews into those bytes.

#include <pybind11/pybind11.h>

namespace vyr_python {

namespace py = pybind11;

// Binds PackageView, TileView and SegmentView; Application and the records must be bound first.
void bind_package_view(py::module_& module);

}  // namespace vyr_python
