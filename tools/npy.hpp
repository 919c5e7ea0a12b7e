#pragma once

// NumPy's .npy file format, version 1.0: a small text header describing dtype and shape, then the
// array's bytes in C order.

#include <cstdint>
#include <span>
#include <vector>

#include "vyr_package/application.hpp"

namespace vyr_tool {

// `data` as a .npy file of the binding's element type and shape, as the library's array_layout
// takes them. Fails with ToolError carrying the library's reason when the bytes form no array.
std::vector<std::uint8_t> npy_file(std::span<const std::uint8_t> data,
                                   const vyr_package::Binding& binding);

}  // namespace vyr_tool
