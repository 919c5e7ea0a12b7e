#include "inputs.hpp"

#include <unistd.h>

#include <array>
#include <cerrno>

namespace vyr_tool {

using namespace vyr_package;

namespace {

Input guarded(Result<InputFile> opened, const std::string& path) {
  InputFile file = expect(std::move(opened), path);
  const auto bytes = file.mapped() ? file.bytes() : std::span<const std::uint8_t>();
  return {std::move(file), MappedInputGuard(bytes, path)};
}

// Bytes left on standard input after its message, read to the end in constant memory: a stream
// has no size to subtract from, and what follows a package is worth the same warning as in a file.
std::size_t rest_of_standard_input() {
  std::array<char, 1 << 16> chunk;
  std::size_t rest = 0;
  for (;;) {
    const ssize_t got = ::read(STDIN_FILENO, chunk.data(), chunk.size());
    if (got > 0) {
      rest += static_cast<std::size_t>(got);
    } else if (got == 0 || errno != EINTR) {
      return rest;
    }
  }
}

}  // namespace

Input open_input(const std::string& path, ReadMode mode, const ReadStop& stop) {
  return guarded(InputFile::open(path, mode, stop), path);
}

Input open_run_output(const PackageView& package, const std::string& path, ReadMode mode) {
  // Outputs whose extents overflow leave only the machine's memory as the bound; the lookup then
  // says what is wrong with them.
  const auto size = package.run_output_size();
  return open_input(path, mode, {.max_bytes = size ? *size : UINT64_MAX});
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
  std::size_t trailing_bytes = bytes.size() - message_size(bytes).value();
  if (path == "-" && !input.file.mapped()) trailing_bytes += rest_of_standard_input();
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
