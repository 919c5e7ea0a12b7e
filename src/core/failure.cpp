/*
 * Turns the message layer's kj::Exception, a decoding Failure, and running out of memory into
 * PackageError values for `guarded`. A Failure's steps are recorded innermost first, and here they
 * are folded, outermost first, into a dotted and indexed field path that is attached to its error.
 */
#include "core/failure.hpp"

#include "core/record_path.hpp"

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

PackageError Failure::located() && {
  if (where.empty()) return std::move(error);
  std::string path;
  // Steps are read from the outermost in. For example, recorded steps {index 3}, {field "tiles"}
  // give "tiles", then "tiles[3]".
  for (auto step = where.rbegin(); step != where.rend(); ++step)
    path = step->field.empty() ? element_path(path, step->index) : child_path(path, step->field);
  return std::move(error).with_field_path(std::move(path));
}

PackageError out_of_memory(std::string_view activity) {
  return PackageError::capnp("OVERLOADED", "out of memory while " + std::string(activity));
}

}  // namespace vyr_package::detail
