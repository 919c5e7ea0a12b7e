#pragma once

// Writing a file so that nothing is ever destroyed: the one way every front-end (the library's own
// write_file, the command-line tool, the Python module) puts bytes at a path.
//
// - A regular file (after following symbolic links), or a new one, is replaced whole or not at
//   all: the bytes go to a temporary file in the same folder, which takes the old file's mode (and
//   owner, where permitted), is synced, and is renamed into place, after which the folder is synced
//   too. A failure, or an exception from the caller's `fill`, leaves the old file as it was and no
//   temporary file behind.
// - A regular file with other hard links is refused, unless `replace_linked`: a reader may have
//   mapped it under another name, and rewriting it in place would change it under that reader.
// - Anything else that exists (a device, a FIFO, a listening Unix socket, connected to) is written
//   in place as a stream.
// - A descriptor this process holds open is written as it is, honouring its append mode and never
//   closed: "-" and /dev/stdout (standard output), /dev/stderr, /dev/fd/N, /proc/self/fd/N. Such a
//   path is the caller's open file (`-o /dev/stdout >> log`, a pipe, `>(gzip)`), not a name to
//   replace.
// - A directory is refused.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <span>
#include <string>

#include "vyr_package/export.hpp"
#include "vyr_package/result.hpp"

namespace vyr_package {

// Receives a file's bytes in order, in pieces of any size; an error stops the write.
using ByteSink = std::function<Result<void>(std::span<const std::uint8_t> bytes)>;

// Writes a file's bytes to a descriptor open for writing, from its current position.
using DescriptorFill = std::function<Result<void>(int fd)>;

struct VYR_PACKAGE_API OutputFileOptions {
  // A symbolic link at the path itself: followed (its target is written), or refused, for files
  // that a program names inside a folder it writes, where someone else may have placed a link.
  bool follow_symlink = true;
  // Replace a file with other hard links by a new file under this name alone (its other names
  // keep the old bytes) instead of refusing it.
  bool replace_linked = false;
  // How the refusal of a linked file tells its reader to allow it, in the caller's terms.
  std::string replace_linked_hint = "set replace_linked";
};

// Writes the file at `path` with the bytes `fill` writes to the descriptor it is given. Failures
// are Io errors whose message is the path as given and the system's reason; a refused symbolic
// link or linked file is Invalid, its message starting with the path.
VYR_PACKAGE_API Result<void> write_output_file(const std::filesystem::path& path,
                                               const DescriptorFill& fill,
                                               const OutputFileOptions& options = {});

// The descriptor `path` names when it names one this process holds: 1 for "/dev/stdout", 2 for
// "/dev/stderr", N for "/dev/fd/N", "/proc/self/fd/N" and "/proc/PID/fd/N" of this process; none
// for any other path ("-" included). Told from the path's text alone, whether or not N is open.
VYR_PACKAGE_API std::optional<int> named_descriptor(const std::filesystem::path& path);

// Writes all of `bytes` to `fd`, retrying interrupted and partial writes. A failure is an Io error
// with the system's reason.
VYR_PACKAGE_API Result<void> write_all(int fd, std::span<const std::uint8_t> bytes);

// Removes the temporary files of the writes in progress in this process. Async-signal-safe: a
// program's handler of SIGINT, SIGTERM or SIGHUP calls it before the program ends, so that no
// temporary file survives it.
VYR_PACKAGE_API void remove_unfinished_output_files() noexcept;

}  // namespace vyr_package
