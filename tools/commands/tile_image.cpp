// tile-image: the flat memory image of one tile, or of every tile into a directory.

#include <iostream>
#include <memory>
#include <optional>

#include "command_registry.hpp"
#include "files.hpp"
#include "inputs.hpp"
#include "number_option.hpp"
#include "tile_images.hpp"

namespace vyr_tool {

namespace {

// With a tile number, one image is written to output, with status going to status_stream. With no
// tile, every tile's image is written under the output directory, with status going to std::cout.
// Both paths share one ImageRequest built from the opened package.
int tile_image(const std::string& path, std::optional<std::uint32_t> tile, bool pad_to_window,
               const std::string& output, const ToolOptions& options) {
  const OpenedPackage opened = open_package(path, options.read_mode());
  const ImageRequest request{
      .package = opened.view, .package_path = path, .pad_to_window = pad_to_window};
  // The value returned by write_tile_image is not used here.
  if (tile)
    (void)write_tile_image(request, *tile, output, status_stream(output));
  else
    write_all_tile_images(request, output, std::cout);
  return kExitSuccess;
}

void add_tile_image(CLI::App& app, const ToolOptions& options, std::function<int()>& run) {
  struct Values {
    std::string package, output;
    std::uint64_t tile = 0;
    // all_tiles and pad_to_window are plain flags and stay false unless given.
    bool all_tiles = false, pad_to_window = false;
  };
  auto v = std::make_shared<Values>();
  auto* cmd =
      app.add_subcommand("tile-image", "Write the flat memory image of one tile or of every tile");
  cmd->add_option("PACKAGE", v->package, "package file")->required();
  auto* tile_option =
      add_number_option(*cmd, "--tile", v->tile, 0, UINT32_MAX, "physical tile number");
  // --all excludes --tile, so at most one of them is present when the callback runs.
  cmd->add_flag("--all", v->all_tiles,
                "every tile's image as tile-<N>.bin in the directory -o, with index.json of load "
                "bases and sizes")
      ->excludes(tile_option);
  cmd->add_flag("--pad-to-window", v->pad_to_window,
                "pad the image to the whole tile window [0x4c000, 0xe8000), which then is its "
                "load base");
  cmd->add_option("-o,--output", v->output, "image file, or with --all a directory")->required();
  cmd->callback([&run, &options, v, tile_option] {
    // Neither option given is a usage error. It is raised in the callback, during parsing, before
    // any file is opened.
    if (!v->all_tiles && tile_option->count() == 0) throw CLI::RequiredError("--tile or --all");
    // "-" cannot name a directory, so --all with "-" as the output is refused.
    if (v->all_tiles && v->output == "-")
      throw CLI::ValidationError("--output", "--all writes files into a directory");
    std::optional<std::uint32_t> tile;
    // The tile is resolved here and captured by value. An empty optional is what later selects
    // every tile.
    if (!v->all_tiles) tile = static_cast<std::uint32_t>(v->tile);
    run = [&options, v, tile] {
      return tile_image(v->package, tile, v->pad_to_window, v->output, options);
    };
  });
}

const CommandRegistration registration{50, add_tile_image};

}  // namespace

}  // namespace vyr_tool
