// map: an SVG picture of tile memory.

#include <memory>
#include <optional>

#include "command_registry.hpp"
#include "files.hpp"
#include "inputs.hpp"
#include "map_range.hpp"
#include "number_option.hpp"
#include "svg_map.hpp"
#include "text_format.hpp"

namespace vyr_tool {

namespace {

// Opens the package and draws its SVG from the package view. Only errors raised while drawing are
// caught and rethrown with the package path in front, so such a message names the file at fault.
// Errors from open_package are outside the try and pass through unchanged. The SVG text is written
// to output only once it is complete.
int map(const std::string& path, const MapOptions& map_options, const std::string& output,
        const ToolOptions& options) {
  const OpenedPackage package = open_package(path, options.read_mode());
  std::string svg;
  try {
    svg = memory_map_svg(package.view, map_options);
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
    MapOptions map;
  };
  // The option fields are bound to this shared object. Both the parse callback and the run lambda
  // keep it alive after add_map returns, until run is called.
  auto v = std::make_shared<Values>();
  auto* cmd = app.add_subcommand("map", "Draw tile memory as an SVG picture");
  cmd->add_option("PACKAGE", v->package, "package file")->required();
  // The value is parsed into a 64-bit field but bounded to UINT32_MAX, so the later narrowing to
  // uint32_t keeps every accepted value.
  auto* tile_option = add_number_option(*cmd, "--tile", v->tile, 0, UINT32_MAX,
                                        "only this physical tile, in detail, to its own scale");
  auto* full = cmd->add_flag("--full", v->map.full, "span the whole tile memory window");
  // --range and --full cannot be given together, so the x-axis span is chosen by at most one of
  // them.
  add_range_option(*cmd, "--range", v->map.range,
                   "span START:END (hexadecimal with 0x, or decimal) of tile memory")
      ->excludes(full);
  cmd->add_option("-o,--output", v->output, "SVG file to write (- for standard output)")
      ->required();
  // The window is read when the subcommand is added, so the footer prints its actual bounds rather
  // than fixed text.
  const AddressRange window = tile_memory_window();
  cmd->footer(
      "The x-axis spans the addresses the drawn tiles use, rounded out (--full: the whole window " +
      hex(window.begin) + "-" + hex(window.end) + ", --range: your choice). Up to " +
      std::to_string(kOverviewAboveTiles) +
      " tiles are drawn in detail, one row each: segments, slices and debug regions as "
      "boxes, named when wide enough; more make an overview, one thin row per tile coloured by "
      "use with its segments' total. Hover over a box for its name, range and size.\n\n"
      "Example:\n  vyr-package map model.vpkg --tile 3 --range 0x4c000:0x50000 -o tile3.svg");
  cmd->callback([&run, &options, v, tile_option] {
    // map.tile is set only when --tile appeared on the command line. Otherwise it keeps the value
    // MapOptions starts with. For example, --tile 3 sets tile to 3.
    if (tile_option->count() > 0) v->map.tile = static_cast<std::uint32_t>(v->tile);
    // The callback only stores the work, and the caller invokes run later. options is captured by
    // reference, so it must outlive run.
    run = [&options, v] { return map(v->package, v->map, v->output, options); };
  });
}

const CommandRegistration registration{110, add_map};

}  // namespace

}  // namespace vyr_tool
