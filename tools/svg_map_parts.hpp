#pragma once

// What the memory map's parts share: the package's items grouped by tile, the page's layout, and
// the drawing of boxes, axes and the legend.

#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <vector>

#include "keyed_groups.hpp"
#include "svg_scale.hpp"
#include "vyr_package/view.hpp"

namespace vyr_tool {

inline constexpr std::uint32_t kAnyTile = 0xffffffff;  // a debug region of no single tile

struct SliceBox {
  const char* kind;  // "input", "output" or "weight", also its CSS class
  const vyr_package::Binding* binding;
  const vyr_package::RegionSlice* slice;
};

using SlicesByTile = KeyedGroups<std::uint32_t, SliceBox>;
using RegionsByTile = KeyedGroups<std::uint32_t, const vyr_package::DebugRegion*>;

// The package's items by tile, and the tiles to draw.
struct MapContents {
  std::vector<const vyr_package::TileView*> tiles;
  SlicesByTile slices;
  RegionsByTile regions;
};

// Horizontal layout: row names, the plot, a column for per-row totals and the axis' last label.
inline constexpr double kMargin = 10;
inline constexpr double kLabelColumn = 110;
inline constexpr double kPlotWidth = 1200;
inline constexpr double kRightColumn = 80;
inline constexpr double kPageWidth = kLabelColumn + kPlotWidth + kRightColumn;

// Names, dtypes and shapes are shown up to this many bytes: a box's text stays small whatever a
// package names, so the picture grows with the number of boxes and not with names times boxes.
inline constexpr std::size_t kShownTextBytes = 120;

// "0x4c000–0x4c100, 256 bytes".
std::string range_text(std::uint64_t start, std::uint64_t size);

// One box where its addresses say (clipped to the scale, none when wholly outside it) with a
// title of `what`, its true range and size, followed by `label` inside it when it fits, cut
// short if need be. Returns whether the label was drawn.
bool draw_box(std::string& svg, const AddressScale& scale, const char* css_class,
              std::uint64_t start, std::uint64_t size, double y, double height,
              const std::string& what, std::string_view label = {},
              const char* label_class = "box-label");

// Draws rows under repeated axes: an axis above every `rows_per_axis` rows, its tick lines down
// through them, and one below the last. `draw_row(i, top)` draws row i and returns its height.
// Returns the bottom of the last axis.
double draw_rows_with_axes(std::string& svg, const std::vector<Tick>& ticks, double top,
                           std::size_t rows, std::size_t rows_per_axis,
                           const std::function<double(std::size_t, double)>& draw_row);

// The key of the classes in `keys` ({css class, text}), wrapped within the page. Returns its
// bottom.
double draw_legend(std::string& svg, std::span<const std::pair<const char*, const char*>> keys,
                   double top);

}  // namespace vyr_tool
