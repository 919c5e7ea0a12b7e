#include <gtest/gtest.h>

#include <string>
#include <vyr_package/vyr_package.hpp>

namespace {

// The library's version and the headers' macros are written from the one project version.
TEST(Version, LibraryMatchesTheHeadersMacros) {
  const std::string from_macros = std::to_string(VYR_PACKAGE_VERSION_MAJOR) + "." +
                                  std::to_string(VYR_PACKAGE_VERSION_MINOR) + "." +
                                  std::to_string(VYR_PACKAGE_VERSION_PATCH);
  EXPECT_EQ(from_macros, VYR_PACKAGE_VERSION_STRING);
  EXPECT_EQ(vyr_package::version(), from_macros);
}

}  // namespace
