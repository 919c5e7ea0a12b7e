#pragma once

#include <cstdint>
#include <functional>
#include <iosfwd>
#include <span>
#include <string>

namespace vyr_tool {

// Writes `bytes` to `path` without ever destroying what is there:
// - a regular file (after following symbolic links) is replaced whole or not at all: the bytes go
//   to a temporary file in the same folder, which takes the old file's mode (and owner, where
//   permitted), is synced, and is renamed into place, after which the folder is synced too;
// - a file with other hard links is rewritten in place, so that every name sees the new bytes;
//   its space is reserved first, so a full disk fails before any byte changes;
// - anything else that exists (a device, a FIFO, a socket) is written in place as a stream;
// - a directory is refused.
// "-" is standard output. Throws ToolError naming the file and the system's reason.
void write_file(const std::string& path, std::span<const std::uint8_t> bytes);
void write_file(const std::string& path, const std::string& text);

// Writes what `produce` writes to its stream, as it is produced, with the same care, so that
// nothing is held whole in memory: a regular file receives it through the temporary file, and a
// failure (or an exception from `produce`) leaves the old file as it was; a file with other hard
// links is rewritten only once all of the new text is in a temporary file beside it.
using Produce = std::function<void(std::ostream&)>;
void write_file(const std::string& path, const Produce& produce);

// Makes sure a directory is at `path`, creating it and missing parents. Throws ToolError naming the
// path and the system's reason, also when something other than a directory is there.
void make_directory(const std::string& path);

}  // namespace vyr_tool
