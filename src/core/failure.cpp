#include "core/failure.hpp"

namespace vyr_package::detail {

namespace {

const char* type_name(kj::Exception::Type type) {
  switch (type) {
    case kj::Exception::Type::FAILED:
      return "FAILED";
    case kj::Exception::Type::OVERLOADED:
      return "OVERLOADED";
    case kj::Exception::Type::DISCONNECTED:
      return "DISCONNECTED";
    case kj::Exception::Type::UNIMPLEMENTED:
      return "UNIMPLEMENTED";
  }
  return "FAILED";
}

}  // namespace

PackageError capnp_error(const kj::Exception& exception) {
  const auto description = exception.getDescription();
  return PackageError::capnp(type_name(exception.getType()),
                             std::string(description.begin(), description.end()));
}

PackageError out_of_memory(std::string_view activity) {
  return PackageError::capnp("OVERLOADED", "out of memory while " + std::string(activity));
}

}  // namespace vyr_package::detail
