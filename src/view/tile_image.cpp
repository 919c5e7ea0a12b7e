// Tile images: the flat, zero-filled memory image of one tile, from its lowest segment address to
// the highest segment end, for records and views alike.

#include <algorithm>
#include <cstring>

#include "core/failure.hpp"
#include "core/log_emit.hpp"
#include "core/message_format.hpp"
#include "rules/segment_rules.hpp"
#include "rules/tile_rules.hpp"

namespace vyr_package {

namespace detail {

namespace {

// Context text for failures raised while building geometry or images.
constexpr std::string_view kBuildingAnImage = "building a tile image";

// Returns the first tile with the given number, or nullptr when none has it.
template <class Tile>
const Tile* find_tile(std::span<const Tile> tiles, std::uint32_t physical_tile) {
  const auto tile = std::find_if(tiles.begin(), tiles.end(), [&](const Tile& candidate) {
    return candidate.physical_tile == physical_tile;
  });
  return tile == tiles.end() ? nullptr : &*tile;
}

// The two rules the image relies on, which validation guarantees for any package that was
// written or read; an Application built in memory may break them, and is refused rather than
// letting a copy run outside the image.
template <class Tile>
Result<void> check_placeable(const Tile& tile) {
  for (const auto& segment : tile.segments) {
    const auto end = segment_end(segment);
    if (!end) return std::move(end).error();
    // Data longer than the segment's memory is refused. Example: memory_size 16 with 20 bytes of
    // data.
    if (segment.data.size() > segment.memory_size) return invalid_segment(tile, segment, *end);
  }
  return {};
}

template <class Tile>
Result<const Tile*> placeable_tile(std::span<const Tile> tiles, std::uint32_t physical_tile) {
  // An unknown tile, a tile without segments and an unplaceable tile each end here with an error
  // before geometry_of runs.
  const Tile* tile = find_tile(tiles, physical_tile);
  if (tile == nullptr) {
    return PackageError::invalid(format_message("unknown tile {}", physical_tile));
  }
  // Needed because geometry_of starts from segments.front().
  if (tile->segments.empty()) return PackageError::invalid("tile has no loadable segments");
  if (auto ok = check_placeable(*tile); !ok) return std::move(ok).error();
  return tile;
}

template <class Tile>
TileGeometry geometry_of(const Tile& tile) {
  // The base is the lowest segment address; the size runs to the furthest address + memory_size,
  // so memory beyond a segment's data is counted. Example: segments at 0x100 (size 0x40) and 0x200
  // (size 0x10) give base 0x100 and size max(0x40, 0x110) = 0x110.
  std::uint32_t load_base = tile.segments.front().address;
  for (const auto& segment : tile.segments) load_base = std::min(load_base, segment.address);
  std::uint32_t size = 0;
  for (const auto& segment : tile.segments) {
    size = std::max(size, segment.address - load_base + segment.memory_size);
  }
  return {.load_base = load_base, .image_size = size};
}

// Zeroes what no segment's data covers, then copies the data in list order, so that each byte of
// a valid tile is written once.
template <class Tile>
Result<void> fill_image(const Tile& tile, TileGeometry geometry, std::span<std::uint8_t> image,
                        const DataCopy& copy) {
  // The hex text is built only when trace logging is on.
  if (log_enabled(LogLevel::Trace)) {
    const std::string base_text = hex_text(geometry.load_base);
    log_event(LogLevel::Trace, "reconstructing tile image",
              {{"physical_tile", std::uint64_t{tile.physical_tile}},
               {"load_base", std::string_view(base_text)},
               {"image_bytes", std::uint64_t{geometry.image_size}}});
  }
  using Range = std::pair<std::size_t, std::size_t>;  // [start, end) in the image
  // Ranges cover only each segment's data, so memory past the data is among the bytes zeroed.
  std::vector<Range> covered;
  covered.reserve(tile.segments.size());
  for (const auto& segment : tile.segments) {
    const std::size_t start = segment.address - geometry.load_base;
    covered.emplace_back(start, start + segment.data.size());
  }
  // Sorted by start, then swept, zeroing each gap once. Example: data at [0,0x10) and
  // [0x100,0x108) in a 0x110 image zeroes [0x10,0x100) here and [0x108,0x110) after the loop.
  std::sort(covered.begin(), covered.end());
  std::size_t zeroed_to = 0;
  for (const auto& [start, end] : covered) {
    if (start > zeroed_to) std::memset(image.data() + zeroed_to, 0, start - zeroed_to);
    // max keeps zeroed_to from moving back when one range ends inside another.
    zeroed_to = std::max(zeroed_to, end);
  }
  if (image.size() > zeroed_to) std::memset(image.data() + zeroed_to, 0, image.size() - zeroed_to);
  // Copying stops at the first failed copy and returns its error, with the image only partly
  // filled.
  for (const auto& segment : tile.segments) {
    const std::span<const std::uint8_t> data(segment.data);
    auto copied = copy(data, image.subspan(segment.address - geometry.load_base, data.size()));
    if (!copied) return copied;
  }
  return {};
}

}  // namespace

template <class Tile>
Result<TileGeometry> tile_geometry(std::span<const Tile> tiles, std::uint32_t physical_tile) {
  return memory_guarded(kBuildingAnImage, [&]() -> Result<TileGeometry> {
    auto tile = placeable_tile(tiles, physical_tile);
    if (!tile) return std::move(tile).error();
    return geometry_of(**tile);
  });
}

// The buffer must match the image size exactly; callers can get that size from tile_geometry
// first. A larger buffer is refused as well.
template <class Tile>
Result<void> tile_image_into(std::span<const Tile> tiles, std::uint32_t physical_tile,
                             std::span<std::uint8_t> image, const DataCopy& copy) {
  return memory_guarded(kBuildingAnImage, [&]() -> Result<void> {
    auto tile = placeable_tile(tiles, physical_tile);
    if (!tile) return std::move(tile).error();
    const TileGeometry geometry = geometry_of(**tile);
    if (image.size() != geometry.image_size) {
      return PackageError::invalid(
          format_message("tile image buffer holds {} bytes, the image of tile {} has {}",
                         image.size(), physical_tile, geometry.image_size));
    }
    return fill_image(**tile, geometry, image, copy);
  });
}

template <class Tile>
Result<std::vector<std::uint8_t>> tile_image(std::span<const Tile> tiles,
                                             std::uint32_t physical_tile, const DataCopy& copy) {
  return memory_guarded(kBuildingAnImage, [&]() -> Result<std::vector<std::uint8_t>> {
    auto tile = placeable_tile(tiles, physical_tile);
    if (!tile) return std::move(tile).error();
    const TileGeometry geometry = geometry_of(**tile);
    // The vector starts zero-filled; fill_image still zeroes the gaps itself, since it also serves
    // caller buffers.
    std::vector<std::uint8_t> image(geometry.image_size);
    auto filled = fill_image(**tile, geometry, image, copy);
    if (!filled) return std::move(filled).error();
    return image;
  });
}

// A valid tile's segments with memory do not overlap, so one whose data spans the whole image
// leaves no room for another's data.
Result<std::optional<std::span<const std::uint8_t>>> image_in_one_segment(
    std::span<const TileView> tiles, std::uint32_t physical_tile) {
  using Whole = std::optional<std::span<const std::uint8_t>>;
  return memory_guarded(kBuildingAnImage, [&]() -> Result<Whole> {
    auto tile = placeable_tile(tiles, physical_tile);
    if (!tile) return std::move(tile).error();
    const TileGeometry geometry = geometry_of(**tile);
    // A match needs the data to start at the load base and run the full image size. No match is an
    // empty optional, not an error.
    for (const SegmentView& segment : (*tile)->segments) {
      if (segment.address == geometry.load_base && segment.data.size() == geometry.image_size)
        return Whole(segment.data);
    }
    return Whole();
  });
}

// Explicit instantiations for records and views; the templates are defined only in this file, so
// these are the only Tile types that link.
template Result<TileGeometry> tile_geometry(std::span<const TileImage>, std::uint32_t);
template Result<void> tile_image_into(std::span<const TileImage>, std::uint32_t,
                                      std::span<std::uint8_t>, const DataCopy&);
template Result<std::vector<std::uint8_t>> tile_image(std::span<const TileImage>, std::uint32_t,
                                                      const DataCopy&);
template Result<TileGeometry> tile_geometry(std::span<const TileView>, std::uint32_t);
template Result<void> tile_image_into(std::span<const TileView>, std::uint32_t,
                                      std::span<std::uint8_t>, const DataCopy&);
template Result<std::vector<std::uint8_t>> tile_image(std::span<const TileView>, std::uint32_t,
                                                      const DataCopy&);

}  // namespace detail

// Records own their data, so no view-specific copy is passed here.
Result<TileGeometry> Application::tile_geometry(std::uint32_t physical_tile) const {
  return detail::tile_geometry(std::span<const TileImage>(tiles), physical_tile);
}

Result<std::vector<std::uint8_t>> Application::tile_image(std::uint32_t physical_tile) const {
  return detail::tile_image(std::span<const TileImage>(tiles), physical_tile);
}

}  // namespace vyr_package
