// output: one output's bytes from a runtime output buffer, raw or as a .npy array.

#include <memory>

#include "command_registry.hpp"
#include "files.hpp"
#include "inputs.hpp"
#include "npy.hpp"
#include "run_output.hpp"

namespace vyr_tool {

namespace {

// output_in_run returns the named output's bytes as a view into the run file's bytes. Both paths
// are passed to it so that a failure can name either file. With npy, the package's binding for the
// name supplies the header's dtype and shape.
int extract_output(const std::string& path, const std::string& run_path, const std::string& name,
                   const std::string& format, const std::string& output,
                   const ToolOptions& options) {
  const OpenedPackage package = open_package(path, options.read_mode());
  const Input run = open_run_output(package.view, run_path, options.read_mode());
  const auto bytes = output_in_run(package.view, path, run.file.bytes(), run_path, name);
  if (format == "npy") {
    // expect turns a missing binding into an error blamed on the package path.
    const auto& binding = expect(package.view.output_binding(name), path).binding;
    write_file(output, npy_file(bytes, binding));
  } else {
    write_file(output, bytes);
  }
  // The offset is the distance from the start of the run file to the start of the output's bytes.
  // This is valid only because the bytes point inside run.file. If the output starts 256 bytes
  // into the file, the line says offset 256.
  status_stream(output) << "output " << name << ": " << bytes.size()
                        << " bytes from run output offset "
                        << bytes.data() - run.file.bytes().data() << " written to " << output
                        << "\n";
  return kExitSuccess;
}

void add_output(CLI::App& app, const ToolOptions& options, std::function<int()>& run) {
  struct Values {
    // format starts as "raw". capture_default_str shows that default in the help text.
    std::string package, run_output, name, format = "raw", output;
  };
  auto v = std::make_shared<Values>();
  auto* cmd =
      app.add_subcommand("output", "Extract one output's bytes from a runtime output buffer");
  cmd->add_option("PACKAGE", v->package, "package file")->required();
  cmd->add_option("RUN_OUTPUT", v->run_output, "runtime output buffer file")->required();
  cmd->add_option("--name", v->name, "output binding name")->required();
  cmd->add_option("--format", v->format,
                  "raw (the bytes as they are) or npy (a NumPy array of the binding's dtype and "
                  "shape)")
      ->check(CLI::IsMember({"raw", "npy"}))
      ->capture_default_str();
  cmd->add_option("-o,--output", v->output, "file for the output's bytes")->required();
  cmd->footer(
      "Example:\n  vyr-package output model.vpkg run.bin --name logits --format npy -o "
      "logits.npy");
  // Parsing only records the request in run. The extraction happens when the caller invokes run,
  // while v and options are still alive.
  cmd->callback([&run, &options, v] {
    run = [&options, v] {
      return extract_output(v->package, v->run_output, v->name, v->format, v->output, options);
    };
  });
}

const CommandRegistration registration{60, add_output};

}  // namespace

}  // namespace vyr_tool
