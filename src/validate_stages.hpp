#pragma once

#include "vyr_package/application.hpp"

namespace vyr_package::detail {

// The last stage of Application::validate; it assumes every earlier stage has passed.
Result<void> validate_host_exchange(const HostExchange& exchange);

}  // namespace vyr_package::detail
