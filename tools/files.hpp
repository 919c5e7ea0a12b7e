#pragma once

#include <cstdint>
#include <functional>
#include <iostream>
#include <span>
#include <string>

#include "vyr_package/output_file.hpp"
#include "vyr_package/result.hpp"

namespace vyr_tool {

// Whether a symbolic link at the path itself is followed (the target is written) or refused:
// files that a command names inside a directory it writes are never written through a link
// someone else placed there.
enum class Links { Follow, Refuse };

// Writes `bytes` to `path` as vyr_package::write_output_file does, so that nothing is ever
// destroyed (a regular file replaced whole or not at all, a file with other hard links refused
// unless replace_linked_files(true), a device or FIFO written as a stream, a directory refused); a
// signal that ends the tool meanwhile removes the temporary file. "-" is standard output. Throws
// ToolError naming the file and the system's reason.
void write_file(const std::string& path, std::span<const std::uint8_t> bytes,
                Links links = Links::Follow);
void write_file(const std::string& path, const std::string& text, Links links = Links::Follow);

// Writes what `produce` writes to its stream, as it is produced, with the same care, so that
// nothing is held whole in memory: a failure (or an exception from `produce`) leaves the old file
// as it was.
using Produce = std::function<void(std::ostream&)>;
void write_file(const std::string& path, const Produce& produce, Links links = Links::Follow);

// For the whole run: replace a file with other hard links by a new file under this name alone.
void replace_linked_files(bool replace);

// The library's options for a write that the tool makes: --replace-linked, in the tool's words.
vyr_package::OutputFileOptions output_options(Links links = Links::Follow);

// Throws the tool's ToolError for a failed library write to `path`.
void check_written(const vyr_package::Result<void>& written, const std::string& path);

// Whether writing to `path` writes the tool's standard output: "-", or a path naming it
// (/dev/stdout, /dev/fd/1, ...), which is then written as "-" is, in order with what the tool
// printed there.
inline bool is_standard_output(const std::string& path) {
  return path == "-" || vyr_package::named_descriptor(path) == 1;
}

// Writes a package or report with its own streaming write_file, so that no flat copy of the
// message is made, and returns its size. "-" is standard output, after what the tool printed there.
template <class Message>
std::uint64_t write_message(const std::string& path, const Message& message) {
  if (is_standard_output(path)) std::cout.flush();
  const auto written = message.write_file(path, output_options());
  if (!written) check_written(vyr_package::Result<void>(written.error()), path);
  return *written;
}

// Status lines go to stdout, unless the data itself does.
inline std::ostream& status_stream(const std::string& output) {
  return is_standard_output(output) ? std::cerr : std::cout;
}

// Removes the file (or symbolic link) at `path` if there is one. Throws ToolError naming the path
// and the system's reason.
void remove_if_present(const std::string& path);

// Makes sure a directory is at `path`, creating it and missing parents. Throws ToolError naming the
// path and the system's reason, also when something other than a directory is there.
void make_directory(const std::string& path);

}  // namespace vyr_tool
