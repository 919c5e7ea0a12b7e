#pragma once

// Tile images as files, as objcopy writes binary images: one tile's image to a file, or every
// tile's into a directory with an index of where each one loads.

#include <cstdint>
#include <iosfwd>
#include <string>

#include "vyr_package/view.hpp"

namespace vyr_tool {

struct ImageRequest {
  const vyr_package::PackageView& package;  // read in place: only each image is built
  std::string package_path;                 // names the package in errors
  bool pad_to_window = false;  // the whole tile window, the image in its place and zeros around it
};

// Writes one tile's image to `output` and says so on `status`. Returns where the written bytes
// load and how many there are.
vyr_package::TileGeometry write_tile_image(const ImageRequest& request, std::uint32_t tile,
                                           const std::string& output, std::ostream& status);

// Writes "tile-<N>.bin" for every tile that has an image into `directory` (created when missing),
// then "index.json" with each image's tile, file, load base and size. Every tile is checked before
// the first file is written.
void write_all_tile_images(const ImageRequest& request, const std::string& directory,
                           std::ostream& status);

}  // namespace vyr_tool
