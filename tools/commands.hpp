#pragma once

#include <CLI/CLI.hpp>

#include <functional>

namespace vyr_tool {

// Adds every subcommand to `app`; parsing the command line sets `run` to the chosen one.
void add_commands(CLI::App& app, std::function<int()>& run);

}  // namespace vyr_tool
