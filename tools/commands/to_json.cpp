// to-json: a package's complete JSON form.

#include <memory>

#include "command_registry.hpp"
#include "files.hpp"
#include "inputs.hpp"
#include "vyr_package/json_form.hpp"

namespace vyr_tool {

namespace {

// The text goes out as it is written, from the package read in place: neither the package nor its
// text is ever whole in memory.
int to_json(const std::string& path, const std::string& output, const ToolOptions& options) {
  const OpenedPackage package = open_package(path, options.read_mode());
  write_file(output, [&](std::ostream& stream) { vyr_package::write_json(package.view, stream); });
  return kExitSuccess;
}

void add_to_json(CLI::App& app, const ToolOptions& options, std::function<int()>& run) {
  struct Values {
    std::string package, output = "-";
  };
  auto v = std::make_shared<Values>();
  auto* cmd = app.add_subcommand("to-json", "Write a package's complete JSON form");
  cmd->add_option("PACKAGE", v->package, "package file")->required();
  cmd->add_option("-o,--output", v->output, "JSON file (default: standard output)");
  cmd->callback([&run, &options, v] {
    run = [&options, v] { return to_json(v->package, v->output, options); };
  });
}

const CommandRegistration registration{30, add_to_json};

}  // namespace

}  // namespace vyr_tool
