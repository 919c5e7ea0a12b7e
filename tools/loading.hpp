#pragma once

// Reading the tool's inputs: a package or a profile report from a file, checked by the library.
// Packages are read in place, as views over the file's bytes, so that checking or imaging a large
// package touches only the bytes it needs.

#include <cstddef>
#include <string>

#include "mapped_file.hpp"
#include "tool_error.hpp"
#include "vyr_package/view.hpp"
#include "vyr_package/vyr_package.hpp"

namespace vyr_tool {

// A package read in place, with the file it lies in and the bytes the file holds after the
// message: a second package or garbage, worth a warning though the package itself is fine.
struct OpenedPackage {
  MappedFile file;
  vyr_package::PackageView view;
  std::size_t trailing_bytes = 0;
};

// The package in `path`, mapped or (with `map` false) read into memory; throws FileError, naming a
// profile report as such.
OpenedPackage open_package(const std::string& path, bool map = true);

// The profile report in `path`, or ToolError naming the file; a package is named as such.
vyr_package::ProfileReport load_report(const std::string& path);

// Runs `load` with its failures reported under `exit_code`: diff and compare keep exit code 1 for
// "different" or "slower", as diff(1) and cmp(1) do, so an unreadable input needs another one.
template <class Load>
auto load_with_exit_code(Load&& load, int exit_code) {
  try {
    return load();
  } catch (const ToolError& error) {
    throw ToolError(error.what(), exit_code);
  }
}

}  // namespace vyr_tool
