// The tool's writes, through the library's one safe replace: what the tool adds is standard
// output for "-", --replace-linked, and its own wording of the failures.

#include "files.hpp"

#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <iostream>

#include "descriptor_stream.hpp"
#include "terminal_stream.hpp"
#include "tool_error.hpp"

namespace vyr_tool {

namespace {

bool g_replace_linked_files = false;

[[noreturn]] void fail_write(const std::string& path, int error) {
  throw ToolError(path + ": cannot write: " + std::strerror(error));
}

// Runs `produce` onto the descriptor, as it produces.
vyr_package::Result<void> produce_into(int fd, const Produce& produce) {
  DescriptorBuffer buffer(fd);
  std::ostream stream(&buffer);
  produce(stream);
  stream.flush();
  if (buffer.error() != 0 || !stream.good()) {
    return vyr_package::PackageError::io(
        std::error_code(buffer.error() != 0 ? buffer.error() : EIO, std::system_category()));
  }
  return {};
}

}  // namespace

vyr_package::OutputFileOptions output_options(Links links) {
  return {.follow_symlink = links == Links::Follow,
          .replace_linked = g_replace_linked_files,
          .replace_linked_hint = "give --replace-linked"};
}

void check_written(const vyr_package::Result<void>& written, const std::string& path) {
  if (written) return;
  const vyr_package::PackageError& error = written.error();
  if (error.kind() == vyr_package::ErrorKind::Io) fail_write(path, error.io_code().value());
  // The refusals of a symbolic link or a linked file name the path themselves.
  if (error.kind() == vyr_package::ErrorKind::Invalid && error.message().starts_with(path + ": "))
    throw ToolError(error.message());
  fail(path, error);
}

void replace_linked_files(bool replace) {
  g_replace_linked_files = replace;
}

void write_file(const std::string& path, const Produce& produce, Links links) {
  // Standard output is the tool's own stream, checked once after the command has run. Data
  // printed to a terminal is for a person's eyes: its controls are escaped.
  if (is_standard_output(path)) {
    if (!standard_output_is_terminal()) return produce(std::cout);
    TerminalBuffer escaping(std::cout);
    std::ostream stream(&escaping);
    produce(stream);
    stream.flush();
    return;
  }
  check_written(vyr_package::write_output_file(
                    path, [&](int fd) { return produce_into(fd, produce); }, output_options(links)),
                path);
}

void write_file(const std::string& path, std::span<const std::uint8_t> bytes, Links links) {
  write_file(
      path,
      [&](std::ostream& stream) {
        stream.write(reinterpret_cast<const char*>(bytes.data()),
                     static_cast<std::streamsize>(bytes.size()));
      },
      links);
}

void write_file(const std::string& path, const std::string& text, Links links) {
  write_file(path, std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()),
             links);
}

void remove_if_present(const std::string& path) {
  if (::unlink(path.c_str()) != 0 && errno != ENOENT)
    throw ToolError(path + ": cannot remove: " + std::strerror(errno));
}

void make_directory(const std::string& path) {
  std::error_code error;
  std::filesystem::create_directories(path, error);
  if (error) fail_write(path, error.value());
  if (!std::filesystem::is_directory(path, error)) fail_write(path, ENOTDIR);
}

}  // namespace vyr_tool
