#pragma once

#include <cstdint>
#include <functional>
#include <iostream>
#include <span>
#include <string>

namespace vyr_tool {

// Whether a symbolic link at the path itself is followed (the target is written) or refused:
// files that a command names inside a directory it writes are never written through a link
// someone else placed there.
enum class Links { Follow, Refuse };

// Writes `bytes` to `path` without ever destroying what is there:
// - a regular file (after following symbolic links) is replaced whole or not at all: the bytes go
//   to a temporary file in the same folder, which takes the old file's mode (and owner, where
//   permitted), is synced, and is renamed into place, after which the folder is synced too; a
//   signal that ends the tool meanwhile removes the temporary file;
// - a file with other hard links is refused, unless replace_linked_files(true): a reader may have
//   mapped it under another name, and rewriting it in place would change it under that reader;
// - anything else that exists (a device, a FIFO, a socket) is written in place as a stream;
// - a directory is refused.
// "-" is standard output. Throws ToolError naming the file and the system's reason.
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

// Status lines go to stdout, unless the data itself does.
inline std::ostream& status_stream(const std::string& output) {
  return output == "-" ? std::cerr : std::cout;
}

// Makes sure a directory is at `path`, creating it and missing parents. Throws ToolError naming the
// path and the system's reason, also when something other than a directory is there.
void make_directory(const std::string& path);

}  // namespace vyr_tool
