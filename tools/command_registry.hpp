#pragma once

// How a subcommand joins the tool: its own file under commands/ defines a function that adds it to
// the command line, and registers that function with a rank that places it in --help:
//
//   void add_frobnicate(CLI::App& app, const ToolOptions& options, std::function<int()>& run) {...}
//   const CommandRegistration registration{120, add_frobnicate};
//
// Nothing else changes when a subcommand is added.

#include <CLI/CLI.hpp>

#include <functional>

#include "vyr_package/input.hpp"

namespace vyr_tool {

// The options every subcommand honours, set by parsing the command line before any runs.
struct ToolOptions {
  bool no_mmap = false;
  bool replace_linked = false;

  vyr_package::ReadMode read_mode() const {
    return no_mmap ? vyr_package::ReadMode::Copy : vyr_package::ReadMode::Map;
  }
};

// Adds one subcommand to `app`; when the command line chooses it, its callback sets `run`.
using AddCommand = void (*)(CLI::App& app, const ToolOptions& options, std::function<int()>& run);

struct CommandRegistration {
  CommandRegistration(int rank, AddCommand add);
};

// Adds every registered subcommand, by rank.
void add_registered_commands(CLI::App& app, const ToolOptions& options, std::function<int()>& run);

}  // namespace vyr_tool
