#pragma once

// The rows of the memory map: a tile in detail, the debug regions of no single tile, and a tile
// as one thin row of the dense overview. Each draws at `top` and returns its height.

#include <span>
#include <string>

#include "svg_map_parts.hpp"

namespace vyr_tool {

double draw_detailed_row(std::string& svg, const AddressScale& scale,
                         const vyr_package::TileView& tile,
                         std::span<const SlicesByTile::Entry> slices,
                         std::span<const RegionsByTile::Entry> regions, double top);

double draw_any_tile_row(std::string& svg, const AddressScale& scale,
                         std::span<const RegionsByTile::Entry> regions, double top);

double draw_overview_row(std::string& svg, const AddressScale& scale,
                         const vyr_package::TileView& tile,
                         std::span<const SlicesByTile::Entry> slices, double top);

}  // namespace vyr_tool
