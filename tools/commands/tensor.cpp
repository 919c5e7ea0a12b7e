// tensor: one binding's bytes (a weight, or any input or output) read from the package through its
// slices, raw or as a .npy array.

#include <memory>

#include "command_registry.hpp"
#include "files.hpp"
#include "inputs.hpp"
#include "npy.hpp"
#include "vyr_package/tensors.hpp"

namespace vyr_tool {

namespace {

int extract_tensor(const std::string& path, const std::string& name, const std::string& format,
                   const std::string& output, const ToolOptions& options) {
  const OpenedPackage package = open_package(path, options.read_mode());
  const vyr_package::Tensor tensor = expect(vyr_package::tensor(package.view, name), path);
  if (format == "npy")
    write_file(output, npy_file(tensor.bytes, *tensor.found.binding));
  else
    write_file(output, tensor.bytes);
  status_stream(output) << binding_kind_name(tensor.found.kind) << " " << name << ": "
                        << tensor.bytes.size() << " bytes from "
                        << tensor.found.binding->slices.size() << " slices written to " << output
                        << "\n";
  return kExitSuccess;
}

void add_tensor(CLI::App& app, const ToolOptions& options, std::function<int()>& run) {
  struct Values {
    std::string package, name, format = "raw", output;
  };
  auto v = std::make_shared<Values>();
  auto* cmd = app.add_subcommand(
      "tensor", "Read one binding's values (a weight, input or output) from the package");
  cmd->add_option("PACKAGE", v->package, "package file")->required();
  cmd->add_option("--name", v->name, "binding name")->required();
  cmd->add_option("--format", v->format,
                  "raw (the byte image as it is) or npy (a NumPy array of the binding's dtype and "
                  "shape)")
      ->check(CLI::IsMember({"raw", "npy"}))
      ->capture_default_str();
  cmd->add_option("-o,--output", v->output, "file for the binding's bytes")->required();
  cmd->footer(
      "The bytes are gathered from tile memory through the binding's slices, as the tiles hold "
      "them at load time: segment data, zeros for the rest of a segment's memory and for gaps "
      "between segments; bytes no slice covers are zero.\n\nExample:\n  vyr-package tensor "
      "model.vpkg --name conv1.w --format npy -o conv1_w.npy");
  cmd->callback([&run, &options, v] {
    run = [&options, v] {
      return extract_tensor(v->package, v->name, v->format, v->output, options);
    };
  });
}

const CommandRegistration registration{65, add_tensor};

}  // namespace

}  // namespace vyr_tool
