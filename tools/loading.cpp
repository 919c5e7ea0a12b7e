#include "loading.hpp"

#include "message_shape.hpp"
#include "tool_error.hpp"

namespace vyr_tool {

using namespace vyr_package;

OpenedPackage open_package(const std::string& path, bool map) {
  auto file = MappedFile::open(path, map);
  auto read = PackageView::read(file.bytes());
  if (!read) {
    if (has_report_root(file.bytes()) && ProfileReport::read(file.bytes()))
      throw FileError(path, "ProfileReport", "is a profile report, not an application package");
    fail(path, read.error());
  }
  const std::size_t trailing_bytes = file.bytes().size() - message_size(file.bytes());
  // The view refers into the file's bytes, which stay where they are when the file moves.
  return {std::move(file), std::move(*read), trailing_bytes};
}

ProfileReport load_report(const std::string& path) {
  const auto file = MappedFile::open(path);
  // Both messages keep their schema version in the same place, so a package can read as a report.
  if (Application::read(file.bytes()))
    throw ToolError(path + ": is an application package, not a profile report");
  return expect(ProfileReport::read(file.bytes()), path);
}

}  // namespace vyr_tool
