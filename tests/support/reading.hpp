#pragma once

// The one way the suites read a package from bytes: through Application::read and through
// PackageView::read, which must agree on everything.

#include <cstdint>
#include <span>

#include "vyr_package/vyr_package.hpp"

namespace vyr_test {

// Reads `bytes` both ways and expects the same success or the same error; on success, the view's
// records, tile images (built and written into a buffer), geometry, output lookups and profile
// report equal those of the records. Returns Application::read's result.
vyr_package::Result<vyr_package::Application> read_package(std::span<const std::uint8_t> bytes);

// Success or the error, without the value.
template <class T>
vyr_package::Result<void> outcome(const vyr_package::Result<T>& result) {
  if (result) return {};
  return result.error();
}

}  // namespace vyr_test
