#pragma once

// Reading the tool's inputs: a package or a profile report from a file, checked by the library.

#include <cstdint>
#include <span>
#include <string>

#include "tool_error.hpp"
#include "vyr_package/vyr_package.hpp"

namespace vyr_tool {

// Why bytes that failed to read as a package failed: a profile report is named as such.
std::string package_failure(std::span<const std::uint8_t> bytes,
                            const vyr_package::PackageError& error);

// The package in `path`, read and validated, or ToolError naming the file.
vyr_package::Application load_package(const std::string& path);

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
