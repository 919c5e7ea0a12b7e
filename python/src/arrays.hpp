#pragma once

// Byte buffers as NumPy arrays.

#include <pybind11/numpy.h>

#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "vyr_package/application.hpp"

namespace vyr_python {

namespace py = pybind11;

// A uint8 array that takes over `bytes`: no copy is made, and the array frees them.
py::array owning_byte_array(std::vector<std::uint8_t>&& bytes);

// A copy of `bytes` as the array the library's array_layout says they form for `binding`: its
// dtype's NumPy type, its shape. Raises PackageError with the library's reason when they form none.
py::array binding_array(std::span<const std::uint8_t> bytes, const vyr_package::Binding& binding);

// A copy of `bytes` as a flat uint8 array.
py::array byte_array(std::span<const std::uint8_t> bytes);

}  // namespace vyr_python
