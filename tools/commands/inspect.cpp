// inspect: a summary of each package, as text or JSON documents.

#include <iostream>
#include <memory>

#include "command_registry.hpp"
#include "each_file.hpp"
#include "inputs.hpp"
#include "inspect.hpp"
#include "vyr_package/terminal_text.hpp"

namespace vyr_tool {

namespace {

// Several files give one summary after another: texts apart by an empty line, JSON documents
// (each naming its file) one after the other, as a stream.
int inspect(const std::vector<std::string>& packages, bool as_json, const ToolOptions& options) {
  bool first = true;
  return for_each_file(packages, [&](const std::string& path) {
    const OpenedPackage package = open_package(path, options.read_mode());
    const PackageSummary summary = summarize(package.view);
    if (as_json) {
      Json document = {{"path", path}};
      document.update(summary_json(summary));
      std::cout << json_text(document);
    } else {
      std::cout << (first ? "" : "\n") << "package: " << vyr_package::escape_for_terminal(path)
                << "\n"
                << summary_text(summary);
    }
    first = false;
  });
}

void add_inspect(CLI::App& app, const ToolOptions& options, std::function<int()>& run) {
  struct Values {
    std::vector<std::string> packages;
    bool json = false;
  };
  auto v = std::make_shared<Values>();
  auto* cmd =
      app.add_subcommand("inspect", "Summarise packages: tiles, tensors, host exchange, plans");
  cmd->add_option("PACKAGE", v->packages, "package files")->required();
  cmd->add_flag("--json", v->json, "print each summary as a JSON document");
  cmd->callback([&run, &options, v] {
    run = [&options, v] { return inspect(v->packages, v->json, options); };
  });
}

const CommandRegistration registration{20, add_inspect};

}  // namespace

}  // namespace vyr_tool
