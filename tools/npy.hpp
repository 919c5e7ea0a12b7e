#pragma once

// NumPy's .npy file format, version 1.0: a small text header describing dtype and shape, then the
// array's bytes in C order.

#include <cstdint>
#include <span>
#include <vector>

#include "vyr_package/application.hpp"

namespace vyr_tool {

// The header of a .npy file whose data, `data_size` bytes, follows it: the binding's element type
// and shape, as the library's array_layout takes them. Fails with ToolError carrying the library's
// reason when that many bytes form no array.
std::vector<std::uint8_t> npy_header(std::uint64_t data_size, const vyr_package::Binding& binding);

// `data` as a .npy file of the binding's element type and shape, as the library's array_layout
// takes them; fails as npy_header does.
std::vector<std::uint8_t> npy_file(std::span<const std::uint8_t> data,
                                   const vyr_package::Binding& binding);

}  // namespace vyr_tool
