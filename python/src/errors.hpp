#pragma once

// Library failures on their way to Python: every one raises vyr_package.PackageError.

#include <pybind11/pybind11.h>

#include <utility>

#include "vyr_package/result.hpp"

namespace vyr_python {

namespace py = pybind11;

// Thrown by the bindings and turned into vyr_package.PackageError by a registered translator.
struct PackageFailure {
  vyr_package::PackageError error;
};

[[noreturn]] inline void raise(vyr_package::PackageError error) {
  throw PackageFailure{std::move(error)};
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
