#pragma once

// The fixed header every package carries; the reader refuses any package whose header differs.

#include <capnp/any.h>

#include <cstdint>
#include <string_view>

#include "vyr_package/application.hpp"

namespace vyr_package::detail {

inline constexpr std::uint32_t kSchemaVersion = kPackageSchemaVersion;
inline constexpr std::string_view kTarget = kPackageTarget;

// A package's root has a pointer for each of its twelve texts and lists; a report's root has one.
// Both roots start with a schema version that the other reader accepts, so a package whose first
// text is absent would otherwise read as an empty report.
inline constexpr unsigned kPackageRootPointers = 12;

template <class Root>
bool has_package_root(Root root) {
  return capnp::AnyStruct::Reader(root).getPointerSection().size() >= kPackageRootPointers;
}

}  // namespace vyr_package::detail
