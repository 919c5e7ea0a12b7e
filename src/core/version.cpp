#include "vyr_package/version.hpp"

namespace vyr_package {

// Compiled into the library, so that a program can tell the library it runs with from the headers
// it was built against.
std::string_view version() noexcept {
  return VYR_PACKAGE_VERSION_STRING;
}

}  // namespace vyr_package
