#pragma once

// Library failures on their way to Python: every one raises vyr_package.PackageError; a failure
// to read or write a file raises one that is also the matching OSError (FileNotFoundError, ...).

#include <pybind11/pybind11.h>

#include <type_traits>
#include <utility>

#include "vyr_package/result.hpp"

namespace vyr_python {

namespace py = pybind11;

// Thrown by the bindings and turned into vyr_package.PackageError by a registered translator.
// `filename` is the path argument the failure concerns; null when there is none, so that a
// failure without one is made without the GIL.
struct PackageFailure {
  vyr_package::PackageError error;
  py::object filename;
};

[[noreturn]] inline void raise(vyr_package::PackageError error) {
  throw PackageFailure{std::move(error)};
}

// The path argument as OSError.filename holds it: str or bytes, os.PathLike resolved.
py::object path_for_error(py::handle path);

// The result's value, or PackageError naming the file at `path` (the argument as Python gave it).
template <class T>
T unwrap_file(vyr_package::Result<T>&& result, py::handle path) {
  if (!result) throw PackageFailure{std::move(result).error(), path_for_error(path)};
  if constexpr (!std::is_void_v<T>) return std::move(*result);
}

template <class T>
T unwrap(vyr_package::Result<T>&& result) {
  if (!result) raise(std::move(result).error());
  return std::move(*result);
}

inline void unwrap(vyr_package::Result<void>&& result) {
  if (!result) raise(std::move(result).error());
}

// Defines vyr_package.PackageError (a ValueError) and translates PackageFailure into it.
void bind_errors(py::module_& module);

}  // namespace vyr_python
