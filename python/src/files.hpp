#pragma once

// Files named from Python and read whole.

#include <pybind11/pybind11.h>

#include <cstdint>
#include <filesystem>
#include <vector>

#include "vyr_package/result.hpp"

namespace vyr_python {

namespace py = pybind11;

// A path-like argument (str, bytes, os.PathLike) as the file system's own bytes, so that names
// that are not valid UTF-8 still open. TypeError for anything else.
std::filesystem::path path_argument(py::handle path);

// The whole file, or an Io error with the operating system's error code.
vyr_package::Result<std::vector<std::uint8_t>> read_whole_file(const std::filesystem::path& path);

}  // namespace vyr_python
