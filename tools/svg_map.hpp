#pragma once

// A picture of tile memory: the window drawn to scale for each tile, with what the package puts
// there.

#include <CLI/CLI.hpp>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "vyr_package/view.hpp"

namespace vyr_tool {

// A self-contained SVG document (no scripts, fonts or links): per tile, the segments (data and
// zero-filled parts), the binding slices by kind, the debug regions and the entry point, command
// and diagnostic addresses, each box with a hover title giving its name, range and size. Only
// `tile` when given (ToolError when the package has no such tile); otherwise one row per tile.
std::string memory_map_svg(const vyr_package::PackageView& package,
                           std::optional<std::uint32_t> tile);

}  // namespace vyr_tool
