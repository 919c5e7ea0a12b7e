#include "tile_images.hpp"

#include <algorithm>
#include <filesystem>
#include <ostream>
#include <vector>

#include "files.hpp"
#include "json_output.hpp"
#include "text_format.hpp"
#include "tool_error.hpp"

namespace vyr_tool {

using namespace vyr_package;

namespace {

constexpr const char* kIndexName = "index.json";

// The image in its place in the whole tile window. Validation keeps every segment inside the
// window; the check keeps the copy inside the buffer whatever the records hold.
std::vector<std::uint8_t> padded_to_window(const std::vector<std::uint8_t>& image,
                                           std::uint32_t load_base, const std::string& path) {
  if (load_base < kTileMemoryBase || load_base > kTileMemoryEnd ||
      image.size() > kTileMemoryEnd - load_base) {
    throw FileError(path, kind_name(ErrorKind::Invalid), "tile image lies outside the tile window");
  }
  std::vector<std::uint8_t> window(kTileMemorySize);
  std::copy(image.begin(), image.end(), window.begin() + (load_base - kTileMemoryBase));
  return window;
}

std::string image_file_name(std::uint32_t tile) {
  return "tile-" + std::to_string(tile) + ".bin";
}

TileGeometry write_image(const ImageRequest& request, std::uint32_t tile, const std::string& output,
                         Links links, std::ostream& status) {
  std::vector<std::uint8_t> image = expect(request.package.tile_image(tile), request.package_path);
  TileGeometry placed = expect(request.package.tile_geometry(tile), request.package_path);
  if (request.pad_to_window) {
    image = padded_to_window(image, placed.load_base, request.package_path);
    placed = TileGeometry{.load_base = kTileMemoryBase, .image_size = kTileMemorySize};
  }
  write_file(output, image, links);
  status << "tile " << tile << ": load base " << hex(placed.load_base) << ", " << image.size()
         << " bytes written to " << output << "\n";
  return placed;
}

}  // namespace

TileGeometry write_tile_image(const ImageRequest& request, std::uint32_t tile,
                              const std::string& output, std::ostream& status) {
  return write_image(request, tile, output, Links::Follow, status);
}

void write_all_tile_images(const ImageRequest& request, const std::string& directory,
                           std::ostream& status) {
  // A tile without segments has nothing to load and so no image; any other failure stops the
  // command before it writes anything.
  std::vector<std::uint32_t> loadable, without_image;
  for (const TileView& tile : request.package.tiles()) {
    if (tile.segments.empty()) {
      without_image.push_back(tile.physical_tile);
      continue;
    }
    (void)expect(request.package.tile_geometry(tile.physical_tile), request.package_path);
    loadable.push_back(tile.physical_tile);
  }
  make_directory(directory);
  const std::filesystem::path folder(directory);
  // An index left by an earlier run names that run's images: it goes before the first image is
  // replaced, so that a run that stops half-way leaves no index rather than a wrong one.
  const std::string index = (folder / kIndexName).string();
  remove_if_present(index);
  Json images = Json::array();
  for (const std::uint32_t tile : loadable) {
    const std::string name = image_file_name(tile);
    // Files that the command names inside the directory are its own: a symbolic link placed there
    // is refused, never written through.
    const TileGeometry placed =
        write_image(request, tile, (folder / name).string(), Links::Refuse, status);
    images.push_back({{"physical_tile", tile},
                      {"file", name},
                      {"load_base", placed.load_base},
                      {"size", placed.image_size}});
  }
  for (const std::uint32_t tile : without_image)
    status << "tile " << tile << ": no loadable segments, no image\n";
  // The index comes last: where it is present, every image it names was written.
  write_file(index, json_text({{"padded_to_window", request.pad_to_window}, {"images", images}}),
             Links::Refuse);
  status << "index of " << loadable.size() << " images written to " << index << "\n";
}

}  // namespace vyr_tool
