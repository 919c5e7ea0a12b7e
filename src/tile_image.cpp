// Application::tile_image: the flat, zero-filled memory image of one tile, from its lowest
// segment address to the highest segment end.

#include <algorithm>
#include <cstring>

#include "checked.hpp"
#include "log_emit.hpp"
#include "message_format.hpp"
#include "vyr_package/application.hpp"

namespace vyr_package {

namespace {

using detail::format_message;
using detail::Hex;

// The two rules the image relies on, which validation guarantees for any package that was
// written or read; an Application built in memory may break them, and is refused rather than
// letting a copy run outside the image.
Result<void> check_placeable(const TileImage& tile) {
  for (const Segment& segment : tile.segments) {
    const auto end = detail::checked_add(segment.address, segment.memory_size);
    if (!end) return PackageError::invalid("segment address overflow");
    if (segment.data.size() > segment.memory_size) {
      return PackageError::invalid(format_message(
          "invalid segment on tile {}: address=0x{} end=0x{} memory_size={} data_size={}",
          tile.physical_tile, Hex{segment.address}, Hex{*end}, segment.memory_size,
          segment.data.size()));
    }
  }
  return {};
}

}  // namespace

Result<std::vector<std::uint8_t>> Application::tile_image(std::uint32_t physical_tile) const {
  const auto tile = std::find_if(tiles.begin(), tiles.end(), [&](const TileImage& candidate) {
    return candidate.physical_tile == physical_tile;
  });
  if (tile == tiles.end()) {
    return PackageError::invalid(format_message("unknown tile {}", physical_tile));
  }
  const auto& segments = tile->segments;
  if (segments.empty()) return PackageError::invalid("tile has no loadable segments");
  if (auto ok = check_placeable(*tile); !ok) return std::move(ok).error();

  std::uint32_t load_base = segments.front().address;
  for (const Segment& segment : segments) load_base = std::min(load_base, segment.address);
  std::uint32_t image_size = 0;
  for (const Segment& segment : segments) {
    image_size = std::max(image_size, segment.address - load_base + segment.memory_size);
  }

  std::vector<std::uint8_t> image(image_size);
  if (detail::log_enabled(LogLevel::Trace)) {
    const std::string base_text = detail::hex_text(load_base);
    detail::log_event(LogLevel::Trace, "reconstructing tile image",
                      {{"physical_tile", std::uint64_t{physical_tile}},
                       {"load_base", std::string_view(base_text)},
                       {"image_bytes", std::uint64_t{image_size}}});
  }
  for (const Segment& segment : segments) {
    if (!segment.data.empty()) {
      std::memcpy(image.data() + (segment.address - load_base), segment.data.data(),
                  segment.data.size());
    }
  }
  return image;
}

}  // namespace vyr_package
