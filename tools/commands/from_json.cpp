// from-json: a JSON form, validated and written as a package.

#include <memory>

#include "command_registry.hpp"
#include "files.hpp"
#include "inputs.hpp"
#include "vyr_package/json_form.hpp"

namespace vyr_tool {

namespace {

int from_json(const std::string& path, const std::string& output, const ToolOptions& options) {
  // The text is let go once read, so that its pages do not count beside the written message.
  const vyr_package::Application app = [&] {
    const Input text = open_input(path, options.read_mode(), vyr_package::json_text_stop());
    const auto bytes = text.file.bytes();
    auto parsed = vyr_package::from_json(
        std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()), path);
    if (!parsed) throw ToolError(parsed.error().message());
    return std::move(*parsed);
  }();
  // A broken rule is the input's fault, reported with where the document breaks it, after the
  // library's message; what writing can still fail on is the output's.
  std::string where;
  if (const auto valid = vyr_package::validate_locating(app, where); !valid) {
    throw FileError(
        path, kind_name(valid.error().kind()),
        error_text(valid.error(), path) + (where.empty() ? std::string() : " at " + where));
  }
  const std::uint64_t size = write_message(output, app);
  status_stream(output) << "wrote " << output << ": " << size << " bytes, " << app.tiles.size()
                        << " tiles\n";
  return kExitSuccess;
}

void add_from_json(CLI::App& app, const ToolOptions& options, std::function<int()>& run) {
  struct Values {
    std::string input, output;
  };
  auto v = std::make_shared<Values>();
  auto* cmd = app.add_subcommand("from-json", "Validate a JSON form and write it as a package");
  cmd->add_option("JSON", v->input, "JSON file (- for standard input)")->required();
  cmd->add_option("-o,--output", v->output, "package file to write")->required();
  cmd->footer(
      "The JSON text may hold at most 4294967296 bytes (4 GiB). From a pipe or device, reading "
      "stops at the first byte no JSON text holds (a control character other than tab, line feed "
      "and carriage return), or one byte past the bound, and the text is refused there.\n\n"
      "Example:\n  vyr-package from-json model.json -o model.vpkg");
  cmd->callback([&run, &options, v] {
    run = [&options, v] { return from_json(v->input, v->output, options); };
  });
}

const CommandRegistration registration{40, add_from_json};

}  // namespace

}  // namespace vyr_tool
