#include "inputs.hpp"

namespace vyr_tool {

using namespace vyr_package;

namespace {

Input guarded(Result<InputFile> opened, const std::string& path) {
  InputFile file = expect(std::move(opened), path);
  const auto bytes = file.mapped() ? file.bytes() : std::span<const std::uint8_t>();
  return {std::move(file), MappedInputGuard(bytes, path)};
}

}  // namespace

Input open_input(const std::string& path, ReadMode mode) {
  return guarded(InputFile::open(path, mode), path);
}

OpenedPackage open_package(const std::string& path, ReadMode mode) {
  Input input = guarded(InputFile::open_message(path, mode), path);
  const auto bytes = input.file.bytes();
  auto read = PackageView::read(bytes);
  if (!read) {
    if (message_kind(bytes) == MessageKind::ProfileReport)
      throw FileError(path, "ProfileReport", "is a profile report, not an application package");
    fail(path, read.error());
  }
  const std::size_t trailing_bytes = bytes.size() - message_size(bytes).value();
  // The view refers into the file's bytes, which stay where they are when the file moves.
  return {std::move(input), std::move(*read), trailing_bytes};
}

ProfileReport load_report(const std::string& path, ReadMode mode) {
  const Input input = guarded(InputFile::open_message(path, mode), path);
  auto read = ProfileReport::read(input.file.bytes());
  if (!read && message_kind(input.file.bytes()) == MessageKind::ApplicationPackage)
    throw FileError(path, "ApplicationPackage", "is an application package, not a profile report");
  return expect(std::move(read), path);
}

}  // namespace vyr_tool
