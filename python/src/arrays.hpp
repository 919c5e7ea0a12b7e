#pragma once

// Byte buffers as NumPy arrays.

#include <pybind11/numpy.h>

#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

namespace vyr_python {

namespace py = pybind11;

// A uint8 array that takes over `bytes`: no copy is made, and the array frees them.
py::array owning_byte_array(std::vector<std::uint8_t>&& bytes);

// A copy of an output's bytes typed by its binding: the NumPy type of `dtype` (little-endian), in
// `shape` when the byte count matches it and flat otherwise; raw uint8 for any other dtype or a
// byte count that is not a whole number of elements.
py::array typed_output_array(std::span<const std::uint8_t> bytes, std::string_view dtype,
                             const std::vector<std::uint32_t>& shape);

}  // namespace vyr_python
