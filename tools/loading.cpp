#include "loading.hpp"

#include "mapped_file.hpp"
#include "message_shape.hpp"
#include "tool_error.hpp"

namespace vyr_tool {

using namespace vyr_package;

std::string package_failure(std::span<const std::uint8_t> bytes, const PackageError& error) {
  if (has_report_root(bytes) && ProfileReport::read(bytes))
    return "is a profile report, not an application package";
  return error_text(error);
}

Application load_package(const std::string& path) {
  const auto file = MappedFile::open(path);
  auto read = Application::read(file.bytes());
  if (!read) throw ToolError(path + ": " + package_failure(file.bytes(), read.error()));
  return std::move(*read);
}

ProfileReport load_report(const std::string& path) {
  const auto file = MappedFile::open(path);
  // Both messages keep their schema version in the same place, so a package can read as a report.
  if (Application::read(file.bytes()))
    throw ToolError(path + ": is an application package, not a profile report");
  return expect(ProfileReport::read(file.bytes()), path);
}

}  // namespace vyr_tool
