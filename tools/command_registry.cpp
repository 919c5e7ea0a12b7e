/*
 * Keeps a process-wide list of rank and add-function pairs filled by CommandRegistration objects,
 * then adds the commands to a CLI app in rank order. A function-local static holds the list, so it
 * exists before any registration uses it.
 */
#include "command_registry.hpp"

#include <algorithm>
#include <utility>
#include <vector>

namespace vyr_tool {

namespace {

// Filled while the commands' files are initialised, before main runs.
std::vector<std::pair<int, AddCommand>>& registry() {
  static std::vector<std::pair<int, AddCommand>> commands;
  return commands;
}

}  // namespace

CommandRegistration::CommandRegistration(int rank, AddCommand add) {
  registry().emplace_back(rank, add);
}

void add_registered_commands(CLI::App& app, const ToolOptions& options, std::function<int()>& run) {
  // Sorts a copy; std::sort is not stable, so equal ranks run in unspecified order.
  auto commands = registry();
  std::sort(commands.begin(), commands.end(),
            [](const auto& a, const auto& b) { return a.first < b.first; });
  for (const auto& [rank, add] : commands) add(app, options, run);
}

}  // namespace vyr_tool
