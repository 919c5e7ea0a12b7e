#pragma once

// The tool's inputs, every one through the library's InputFile: packages and reports checked by
// the library, run outputs as bytes. Mapped inputs are guarded, so that a file shortened while the
// tool reads it ends the tool with a message instead of a crash.

#include <cstddef>
#include <string>

#include "signal_guard.hpp"
#include "tool_error.hpp"
#include "vyr_package/vyr_package.hpp"

namespace vyr_tool {

// A file's bytes, guarded while they are mapped.
struct Input {
  vyr_package::InputFile file;
  MappedInputGuard guard;
};

// A package read in place, with the bytes the file holds after the message: a second package or
// garbage, worth a warning though the package itself is fine.
struct OpenedPackage {
  Input input;
  vyr_package::PackageView view;
  std::size_t trailing_bytes = 0;
};

// The whole file at `path` ("-": standard input), or what `stop` lets be read of a stream; throws
// FileError naming it.
Input open_input(const std::string& path, vyr_package::ReadMode mode,
                 const vyr_package::ReadStop& stop = {});

// A runtime output buffer for `package`: of a stream, no more than the package's outputs cover.
Input open_run_output(const vyr_package::PackageView& package, const std::string& path,
                      vyr_package::ReadMode mode);

// The package in `path`; throws FileError, naming a profile report as such.
OpenedPackage open_package(const std::string& path, vyr_package::ReadMode mode);

// The profile report in `path`; throws FileError, naming a package as such.
vyr_package::ProfileReport load_report(const std::string& path, vyr_package::ReadMode mode);

}  // namespace vyr_tool
