#pragma once

#include <cstdint>
#include <span>

#include "vyr_package/result.hpp"

namespace vyr_package::detail {

// Writes the pieces to `fd` in order with as few system calls as the system allows (writev of up
// to IOV_MAX pieces at a time), retrying interrupted and partial writes. A failure is an Io error
// with the system's reason.
Result<void> write_gathered(int fd, std::span<const std::span<const std::uint8_t>> pieces);

}  // namespace vyr_package::detail
