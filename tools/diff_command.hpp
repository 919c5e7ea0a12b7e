#pragma once

#include <CLI/CLI.hpp>

#include <functional>

namespace vyr_tool {

// `diff A B [--json]`: exit 0 when the packages are equal, 1 when they differ, 2 for bad usage
// or an unreadable input, as diff(1) and cmp(1) do.
void add_diff_command(CLI::App& app, std::function<int()>& run);

}  // namespace vyr_tool
