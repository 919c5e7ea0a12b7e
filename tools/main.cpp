// vyr-package: validate, inspect, convert and extract application packages, and build and show
// profile reports.

#include <CLI/CLI.hpp>

#include <iostream>

#include "commands.hpp"
#include "log_printer.hpp"
#include "tool_error.hpp"

int main(int argc, char** argv) {
  using namespace vyr_tool;
  CLI::App app{
      "Validate, inspect, convert and extract application packages; build and show profile "
      "reports.",
      "vyr-package"};
  app.require_subcommand(1);
  app.fallthrough();  // --log-level may also follow the subcommand
  app.set_version_flag("--version", "vyr-package " VYR_PACKAGE_VERSION);
  std::string log_level;
  app.add_option("--log-level", log_level,
                 "print the library's events at this level and above to stderr")
      ->check(CLI::IsMember({"trace", "debug", "info", "warn", "error"}));
  std::function<int()> run;
  add_commands(app, run);

  try {
    app.parse(argc, argv);
  } catch (const CLI::ParseError& error) {
    const int code = app.exit(error);
    return code == 0 ? 0 : kExitUsage;
  }
  if (!log_level.empty()) print_log_events(*parse_log_level(log_level));

  try {
    return run();
  } catch (const ToolError& error) {
    std::cerr << "vyr-package: " << error.what() << "\n";
    return error.exit_code();
  } catch (const std::bad_alloc&) {
    std::cerr << "vyr-package: out of memory\n";
    return kExitFailure;
  } catch (const std::exception& error) {
    std::cerr << "vyr-package: " << error.what() << "\n";
    return kExitFailure;
  }
}
