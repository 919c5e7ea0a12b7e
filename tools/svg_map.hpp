#pragma once

// A picture of tile memory: where the package puts things in each tile's window.

#include <cstdint>
#include <optional>
#include <string>

#include "svg_scale.hpp"
#include "vyr_package/view.hpp"

namespace vyr_tool {

struct MapOptions {
  std::optional<std::uint32_t> tile;  // only this tile (ToolError when the package has none)
  std::optional<AddressRange> range;  // the span of the x-axis; else see `full`
  bool full = false;                  // the whole window; else the range the tiles use
};

// Above this many tiles, the map is a dense overview of one thin row per tile.
inline constexpr std::size_t kOverviewAboveTiles = 64;

// Font sizes, in pixels, of box labels and of axis labels.
inline constexpr double kBoxLabelFontSize = 9;
inline constexpr double kAxisFontSize = 10;

// A self-contained SVG document (no scripts, fonts or links). In detail, one row per tile: the
// segments (data and zero-filled parts), the binding slices by kind and the debug regions as
// boxes, named inside when the name fits, with markers at the entry point, command and diagnostic
// addresses. As an overview, one thin row per tile coloured by use, with the bytes its segments
// occupy. Every box has a hover title with its name, true range and size.
std::string memory_map_svg(const vyr_package::PackageView& package, const MapOptions& options);

}  // namespace vyr_tool
