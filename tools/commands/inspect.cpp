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
int inspect(const std::vector<std::string>& packages, const InspectSections& sections, bool as_json,
            const ToolOptions& options) {
  // Cleared only after a file prints, so a failing file leaves no empty line before the next
  // summary.
  bool first = true;
  return for_each_file(packages, [&](const std::string& path) {
    const OpenedPackage package = open_package(path, options.read_mode());
    const InspectedPackage inspected = inspect_package(package.view);
    if (as_json) {
      Json document = {{"path", path}};
      // With no selector, only the overview goes in, under "summary"; with selectors, the chosen
      // sections are merged beside "path".
      if (sections.any())
        document.update(sections_json(inspected, sections));
      else
        document["summary"] = overview_json(inspected.summary);
      std::cout << json_text(document);
    } else {
      // The path is escaped for the terminal, since a file name could hold control characters.
      std::cout << (first ? "" : "\n") << "package: " << vyr_package::escape_for_terminal(path)
                << "\n"
                << (sections.any() ? sections_text(inspected, sections)
                                   : overview_text(inspected.summary));
    }
    first = false;
  });
}

void add_inspect(CLI::App& app, const ToolOptions& options, std::function<int()>& run) {
  struct Values {
    std::vector<std::string> packages;
    bool json = false, all = false;
    InspectSections sections;
  };
  auto v = std::make_shared<Values>();
  auto* cmd =
      app.add_subcommand("inspect", "Summarise packages: tiles, tensors, host exchange, plans");
  cmd->add_option("PACKAGE", v->packages, "package files")->required();
  cmd->add_flag("--json", v->json, "print each summary as a JSON document");
  cmd->add_flag("--header", v->sections.header,
                "the header: schema version, target, compiler version, entry points, device "
                "config writes");
  cmd->add_flag("--tiles", v->sections.tiles,
                "each tile with a table of its segments: address, end, memory size, data size, "
                "flags");
  cmd->add_flag("--tensors", v->sections.tensors, "the inputs, outputs and weights");
  cmd->add_flag("--host", v->sections.host, "the host exchange: pages and calls");
  cmd->add_flag("--profile", v->sections.profile, "the profiling plans");
  cmd->add_flag("--debug", v->sections.debug, "the debug symbols and regions");
  cmd->add_flag("--all", v->all, "every section");
  cmd->footer(
      "Without a selector, a summary that fits one screen for any package: counts, totals, tile "
      "numbers as ranges, the largest items. Selectors combine; --json gives the same "
      "selections.\n\nExample:\n  vyr-package inspect model.vpkg --tiles --tensors");
  cmd->callback([&run, &options, v] {
    // --all replaces whatever individual selectors were given, at parse time, before the closure
    // reads the sections.
    if (v->all) v->sections = InspectSections::all();
    run = [&options, v] { return inspect(v->packages, v->sections, v->json, options); };
  });
}

// Rank 20 lists inspect ahead of from-json (40), diff (90) and compare (100) in --help.
const CommandRegistration registration{20, add_inspect};

}  // namespace

}  // namespace vyr_tool
