#pragma once

// Paths named from Python.

#include <pybind11/pybind11.h>

#include <filesystem>

namespace vyr_python {

namespace py = pybind11;

// A path-like argument (str, bytes, os.PathLike) as the file system's own bytes, so that names
// that are not valid UTF-8 still open. TypeError for anything else.
std::filesystem::path path_argument(py::handle path);

}  // namespace vyr_python
