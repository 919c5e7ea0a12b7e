#pragma once

#include <cstddef>
#include <optional>
#include <string_view>

#include "vyr_package/error.hpp"

namespace vyr_package::detail {

// Checks that `text` is UTF-8. On failure: the length of the valid prefix, and the length of the
// invalid sequence, or none when the text ends inside a sequence that could still be completed.
std::optional<PackageError> utf8_error(std::string_view text) noexcept;

}  // namespace vyr_package::detail
