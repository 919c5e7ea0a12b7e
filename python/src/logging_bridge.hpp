#pragma once

// The library's log events, forwarded to Python's logging module (logger "vyr_package").

#include <pybind11/pybind11.h>

#include <utility>

namespace vyr_python {

namespace py = pybind11;

// Installs the forwarding sink for the life of the interpreter.
void bind_logging(py::module_& module);

// Re-reads the logger's effective level, so that events below it are dropped without taking the
// GIL. Called with the GIL held, before each call that releases it.
void refresh_log_level();

// Runs `work` (which must not touch Python objects) with the GIL released, so that other Python
// threads run meanwhile.
template <class Work>
auto without_gil(Work&& work) {
  refresh_log_level();
  py::gil_scoped_release released;
  return std::forward<Work>(work)();
}

}  // namespace vyr_python
