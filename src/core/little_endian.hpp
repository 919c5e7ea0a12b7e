#pragma once

// The one little-endian loader: message framing and the device's counter records both store
// 32-bit values least significant byte first.

#include <cstdint>

namespace vyr_package::detail {

inline std::uint32_t load_le32(const std::uint8_t* bytes) {
  return std::uint32_t{bytes[0]} | std::uint32_t{bytes[1]} << 8 | std::uint32_t{bytes[2]} << 16 |
         std::uint32_t{bytes[3]} << 24;
}

}  // namespace vyr_package::detail

namespace vyr_package::detail {

inline void store_le32(std::uint32_t value, std::uint8_t* bytes) {
  for (int i = 0; i < 4; ++i) bytes[i] = static_cast<std::uint8_t>(value >> (8 * i));
}

}  // namespace vyr_package::detail
