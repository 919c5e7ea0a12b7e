#pragma once

// NumPy's .npy file format, version 1.0: a small text header describing dtype and shape, then the
// array's bytes in C order.

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace vyr_tool {

// `data` as a .npy file of the binding's element type (u8 i8 u16 i16 u32 i32 u64 i64 f16 f32
// f64, little-endian) and shape. Fails with ToolError, naming `name`, when the type is not one of
// those or the shape's element count does not match the byte count.
std::vector<std::uint8_t> npy_file(std::span<const std::uint8_t> data, const std::string& name,
                                   const std::string& dtype,
                                   const std::vector<std::uint32_t>& shape);

}  // namespace vyr_tool
