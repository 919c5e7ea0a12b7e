#pragma once

// Bytes that lie in memory owned elsewhere (a mapped package, a Python buffer), handed to Python
// as read-only memoryviews that keep that owner alive: no copy is made.

#include <pybind11/pybind11.h>

#include <cstdint>
#include <memory>
#include <span>

namespace vyr_python {

namespace py = pybind11;

// A read-only memoryview of `bytes`, which stay valid while `keeper` lives; the memoryview, and
// anything sliced from it, keeps `keeper` alive.
py::memoryview held_bytes_view(std::span<const std::uint8_t> bytes,
                               std::shared_ptr<const void> keeper);

// Registers the buffer-exporting class behind those memoryviews.
void bind_held_bytes(py::module_& module);

}  // namespace vyr_python
