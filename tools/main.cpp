// vyr-package: validate, inspect, convert and extract application packages, and build and show
// profile reports.

#include <CLI/CLI.hpp>

#include <cstdio>
#include <iostream>

#include "command_registry.hpp"
#include "files.hpp"
#include "log_printer.hpp"
#include "signal_guard.hpp"
#include "tool_error.hpp"
#include "vyr_package/terminal_text.hpp"
#include "vyr_package/version.hpp"

namespace {

// Usage errors carry the tool's name like every other error, and a word that is no subcommand is
// named as such rather than reported as a missing subcommand.
std::string usage_failure(const CLI::App* app, const CLI::Error& error) {
  std::string message = error.what();
  const auto extras = app->remaining();
  if (app->get_subcommands().empty() && !extras.empty() && !extras.front().starts_with("-"))
    message = "unknown subcommand '" + extras.front() + "'";
  else if (message == "A subcommand is required")
    message = "a subcommand is required";
  return "vyr-package: " + message + "\nRun with --help for more information.\n";
}

// Output that never arrived is a failure: a full disk or a closed pipe must not exit 0. The stream
// does not keep the system's reason, so none is given.
bool standard_output_flushed() {
  std::cout.flush();
  if (std::cout && std::fflush(stdout) == 0 && !std::ferror(stdout)) return true;
  std::cerr << "vyr-package: cannot write to standard output\n";
  return false;
}

int run_command(const std::function<int()>& run) {
  using namespace vyr_tool;
  try {
    return run();
  } catch (const ToolError& error) {
    std::cerr << "vyr-package: " << vyr_package::escape_for_terminal(error.what()) << "\n";
    return error.exit_code();
  } catch (const std::bad_alloc&) {
    std::cerr << "vyr-package: out of memory\n";
    return failure_exit_code();
  } catch (const std::exception& error) {
    std::cerr << "vyr-package: " << vyr_package::escape_for_terminal(error.what()) << "\n";
    return failure_exit_code();
  }
}

}  // namespace

int main(int argc, char** argv) {
  using namespace vyr_tool;
  CLI::App app{
      "Validate, inspect, convert and extract application packages; build and show profile "
      "reports.",
      "vyr-package"};
  app.require_subcommand(1);
  app.failure_message(usage_failure);
  app.fallthrough();  // --log-level may also follow the subcommand
  app.set_version_flag("--version", "vyr-package " + std::string(vyr_package::version()));
  std::string log_level;
  app.add_option("--log-level", log_level,
                 "print the library's events at this level and above to stderr")
      ->check(CLI::IsMember({"trace", "debug", "info", "warn", "error"}));
  ToolOptions options;
  app.add_flag("--no-mmap", options.no_mmap,
               "read every input file into memory instead of mapping it (for files that another "
               "process may shorten meanwhile)");
  app.add_flag("--replace-linked", options.replace_linked,
               "let -o replace a file that has other hard links by a new file under that name "
               "alone (its other names keep the old bytes); without it such a file is refused");
  std::function<int()> run;
  add_registered_commands(app, options, run);

  try {
    app.parse(argc, argv);
  } catch (const CLI::ParseError& error) {
    const int code = app.exit(error);
    return code == 0 ? 0 : kExitUsage;
  }
  if (!log_level.empty()) print_log_events(*parse_log_level(log_level));
  replace_linked_files(options.replace_linked);
  install_signal_guards();

  const int status = run_command(run);
  return standard_output_flushed() ? status : failure_exit_code();
}
