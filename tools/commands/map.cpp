// map: an SVG picture of tile memory.

#include <memory>
#include <optional>

#include "command_registry.hpp"
#include "files.hpp"
#include "inputs.hpp"
#include "number_option.hpp"
#include "svg_map.hpp"
#include "text_format.hpp"

namespace vyr_tool {

namespace {

int map(const std::string& path, std::optional<std::uint32_t> tile, const std::string& output,
        const ToolOptions& options) {
  const OpenedPackage package = open_package(path, options.read_mode());
  std::string svg;
  try {
    svg = memory_map_svg(package.view, tile);
  } catch (const ToolError& error) {
    throw ToolError(path + ": " + error.what());
  }
  write_file(output, svg);
  return kExitSuccess;
}

void add_map(CLI::App& app, const ToolOptions& options, std::function<int()>& run) {
  struct Values {
    std::string package, output;
    std::uint64_t tile = 0;
  };
  auto v = std::make_shared<Values>();
  auto* cmd = app.add_subcommand("map", "Draw tile memory as an SVG picture");
  cmd->add_option("PACKAGE", v->package, "package file")->required();
  auto* tile_option = add_number_option(*cmd, "--tile", v->tile, 0, UINT32_MAX,
                                        "only this physical tile, in detail");
  cmd->add_option("-o,--output", v->output, "SVG file to write (- for standard output)")
      ->required();
  cmd->footer("The window " + hex(vyr_package::kTileMemoryBase) + "-" +
              hex(std::uint64_t{vyr_package::kTileMemoryBase} + vyr_package::kTileMemorySize) +
              " is drawn to scale, one row per tile; hover over a box for its name, range and "
              "size.\n\nExample:\n  vyr-package map model.vpkg --tile 3 -o tile3.svg");
  cmd->callback([&run, &options, v, tile_option] {
    std::optional<std::uint32_t> tile;
    if (tile_option->count() > 0) tile = static_cast<std::uint32_t>(v->tile);
    run = [&options, v, tile] { return map(v->package, tile, v->output, options); };
  });
}

const CommandRegistration registration{110, add_map};

}  // namespace

}  // namespace vyr_tool
