// validate: is each file a valid package? One line per file, for people or (--json) for scripts.

#include <iostream>
#include <memory>
#include <optional>

#include "command_registry.hpp"
#include "inputs.hpp"
#include "json_output.hpp"
#include "vyr_package/terminal_text.hpp"

namespace vyr_tool {

namespace {

// For scripts, one line per file: its path, whether it is a valid package, why not (the error's
// kind and message), and the bytes after the message of a valid one.
Json verdict_json(const std::string& path, const FileError* error, std::size_t trailing_bytes) {
  return {{"path", path},
          {"ok", error == nullptr},
          {"error", error ? Json{{"kind", error->kind()}, {"message", error->reason()}} : Json()},
          {"trailing_bytes", error ? Json() : Json(trailing_bytes)}};
}

// For people, "PATH: ok" or "PATH: why not" on stdout, and bytes after the message on stderr.
int validate(const std::vector<std::string>& packages, bool as_json, const ToolOptions& options) {
  int status = kExitSuccess;
  for (const std::string& path : packages) {
    std::optional<FileError> error;
    std::size_t trailing_bytes = 0;
    try {
      trailing_bytes = open_package(path, options.read_mode()).trailing_bytes;
    } catch (const FileError& failure) {
      error = failure;
      status = kExitFailure;
    }
    if (as_json) {
      std::cout << json_line(verdict_json(path, error ? &*error : nullptr, trailing_bytes));
      continue;
    }
    std::cout << vyr_package::escape_for_terminal(error ? error->what() : path + ": ok") << "\n";
    if (trailing_bytes > 0) {
      std::cerr << "vyr-package: warning: " << vyr_package::escape_for_terminal(path) << ": "
                << trailing_bytes << " bytes after the package message\n";
    }
  }
  return status;
}

void add_validate(CLI::App& app, const ToolOptions& options, std::function<int()>& run) {
  struct Values {
    std::vector<std::string> packages;
    bool json = false;
  };
  auto v = std::make_shared<Values>();
  auto* cmd =
      app.add_subcommand("validate", "Check packages: prints PACKAGE: ok or the first broken rule");
  cmd->add_option("PACKAGE", v->packages, "package files")->required();
  cmd->add_flag("--json", v->json,
                "print one JSON object per file and line: path, ok, error kind and message, "
                "trailing bytes");
  cmd->callback([&run, &options, v] {
    run = [&options, v] { return validate(v->packages, v->json, options); };
  });
}

const CommandRegistration registration{10, add_validate};

}  // namespace

}  // namespace vyr_tool
