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

// The bytes go to the file as they are gathered, a piece at a time: the tensor is never held whole.
int extract_tensor(const std::string& path, const std::string& name, const std::string& format,
                   const std::string& output, const ToolOptions& options) {
  // Opens the package; the tensor is read from its view.
  const OpenedPackage package = open_package(path, options.read_mode());
  // find_binding yields the binding and its kind, and expect blames any failure on the package
  // path. The kind is used only for the status line.
  const vyr_package::FoundBinding found =
      expect(vyr_package::find_binding(package.view, name), path);
  // The byte length is known before any data is written. This lets the npy header state it and the
  // status line report it.
  const std::uint64_t size = expect(found.binding->byte_len(), path);
  // For raw output the header is empty, so the header write below writes nothing.
  const std::vector<std::uint8_t> header =
      format == "npy" ? npy_header(size, *found.binding) : std::vector<std::uint8_t>();
  // The header goes out first, then each piece in the order write_tensor hands them over. Together
  // they form one file.
  write_file(output, [&](std::ostream& out) {
    out.write(reinterpret_cast<const char*>(header.data()),
              static_cast<std::streamsize>(header.size()));
    (void)expect(vyr_package::write_tensor(package.view, name,
                                           [&](std::span<const std::uint8_t> piece) {
                                             // Each piece is written straight to the stream. An
                                             // empty success Result is returned to write_tensor.
                                             out.write(reinterpret_cast<const char*>(piece.data()),
                                                       static_cast<std::streamsize>(piece.size()));
                                             return vyr_package::Result<void>();
                                           }),
                 path);
  });
  // The slice count comes from the binding, not from the number of pieces that were written.
  status_stream(output) << binding_kind_name(found.kind) << " " << name << ": " << size
                        << " bytes from " << found.binding->slices.size() << " slices written to "
                        << output << "\n";
  return kExitSuccess;
}

void add_tensor(CLI::App& app, const ToolOptions& options, std::function<int()>& run) {
  struct Values {
    // format starts as "raw" and is limited to raw or npy by the check below.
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
      "between segments; bytes no slice covers are zero. They are written as they are gathered. A "
      "binding whose image is mostly padding, or whose slices read the same tile memory more than "
      "16 times over, is refused.\n\nExample:\n  vyr-package tensor "
      "model.vpkg --name conv1.w --format npy -o conv1_w.npy");
  // Parsing only records the request. The extraction runs when the caller invokes run.
  cmd->callback([&run, &options, v] {
    run = [&options, v] {
      return extract_tensor(v->package, v->name, v->format, v->output, options);
    };
  });
}

const CommandRegistration registration{65, add_tensor};

}  // namespace

}  // namespace vyr_tool
