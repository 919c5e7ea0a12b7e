// Application::tile_image and tile_geometry: the flat, zero-filled memory image of one tile, from
// its lowest segment address to the highest segment end, and where it lies.

#include <algorithm>
#include <cstring>

#include "log_emit.hpp"
#include "message_format.hpp"
#include "segment_rules.hpp"
#include "vyr_package/application.hpp"

namespace vyr_package {

namespace {

// The tile, once the two rules the image relies on hold; validation guarantees them for any
// package that was written or read, but an Application built in memory may break them, and is
// refused rather than letting a copy run outside the image.
Result<const TileImage*> placeable_tile(const std::vector<TileImage>& tiles,
                                        std::uint32_t physical_tile) {
  const auto tile = std::find_if(tiles.begin(), tiles.end(), [&](const TileImage& candidate) {
    return candidate.physical_tile == physical_tile;
  });
  if (tile == tiles.end()) {
    return PackageError::invalid(detail::format_message("unknown tile {}", physical_tile));
  }
  if (tile->segments.empty()) return PackageError::invalid("tile has no loadable segments");
  for (const Segment& segment : tile->segments) {
    const auto end = detail::segment_end(segment);
    if (!end) return std::move(end).error();
    if (segment.data.size() > segment.memory_size) {
      return detail::invalid_segment(*tile, segment, *end);
    }
  }
  return &*tile;
}

// For a placeable tile, whose segment ends cannot overflow.
TileGeometry geometry_of(const TileImage& tile) {
  TileGeometry geometry{.load_base = tile.segments.front().address};
  for (const Segment& segment : tile.segments) {
    geometry.load_base = std::min(geometry.load_base, segment.address);
  }
  for (const Segment& segment : tile.segments) {
    geometry.image_size =
        std::max(geometry.image_size, segment.address - geometry.load_base + segment.memory_size);
  }
  return geometry;
}

}  // namespace

Result<TileGeometry> Application::tile_geometry(std::uint32_t physical_tile) const {
  const auto tile = placeable_tile(tiles, physical_tile);
  if (!tile) return std::move(tile).error();
  return geometry_of(**tile);
}

Result<std::vector<std::uint8_t>> Application::tile_image(std::uint32_t physical_tile) const {
  const auto tile = placeable_tile(tiles, physical_tile);
  if (!tile) return std::move(tile).error();
  const TileGeometry geometry = geometry_of(**tile);

  std::vector<std::uint8_t> image(geometry.image_size);
  if (detail::log_enabled(LogLevel::Trace)) {
    const std::string base_text = detail::hex_text(geometry.load_base);
    detail::log_event(LogLevel::Trace, "reconstructing tile image",
                      {{"physical_tile", std::uint64_t{physical_tile}},
                       {"load_base", std::string_view(base_text)},
                       {"image_bytes", std::uint64_t{geometry.image_size}}});
  }
  for (const Segment& segment : (*tile)->segments) {
    if (!segment.data.empty()) {
      std::memcpy(image.data() + (segment.address - geometry.load_base), segment.data.data(),
                  segment.data.size());
    }
  }
  return image;
}

}  // namespace vyr_package
