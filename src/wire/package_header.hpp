#pragma once

// The fixed header every package carries; the reader refuses any package whose header differs.

#include <cstdint>
#include <string_view>

#include "vyr_package/application.hpp"

namespace vyr_package::detail {

inline constexpr std::uint32_t kSchemaVersion = kPackageSchemaVersion;
inline constexpr std::string_view kTarget = kPackageTarget;

}  // namespace vyr_package::detail
