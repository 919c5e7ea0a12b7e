#pragma once

// The fixed header every package carries; the reader refuses any package whose header differs.

#include <cstdint>
#include <string_view>

namespace vyr_package::detail {

inline constexpr std::uint32_t kSchemaVersion = 5;
inline constexpr std::string_view kTarget = "vyr21";

}  // namespace vyr_package::detail
