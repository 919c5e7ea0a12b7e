#include "loading.hpp"

#include "mapped_file.hpp"
#include "message_shape.hpp"
#include "tool_error.hpp"

namespace vyr_tool {

using namespace vyr_package;

PackageFile read_package_file(const std::string& path) {
  const auto file = MappedFile::open(path);
  auto read = Application::read(file.bytes());
  if (!read) {
    if (has_report_root(file.bytes()) && ProfileReport::read(file.bytes()))
      throw FileError(path, "ProfileReport", "is a profile report, not an application package");
    fail(path, read.error());
  }
  return {std::move(*read), file.bytes().size() - message_size(file.bytes())};
}

Application load_package(const std::string& path) {
  return std::move(read_package_file(path).app);
}

ProfileReport load_report(const std::string& path) {
  const auto file = MappedFile::open(path);
  // Both messages keep their schema version in the same place, so a package can read as a report.
  if (Application::read(file.bytes()))
    throw ToolError(path + ": is an application package, not a profile report");
  return expect(ProfileReport::read(file.bytes()), path);
}

}  // namespace vyr_tool
