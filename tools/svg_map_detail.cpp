// A tile's row in detail: three lanes (segments, binding slices, debug regions) under markers.

#include "svg_map_rows.hpp"
#include "svg_text.hpp"
#include "text_format.hpp"

namespace vyr_tool {

using namespace vyr_package;

namespace {

// A horizontal band of a row, given as its offset from the row's top and its height, in SVG units.
struct Lane {
  double y, height;
};

// The lanes span 10–28, 32–50 and 54–68 in a 76-unit row, which leaves gaps between the lanes and
// below the last one.
constexpr double kRowHeight = 76;
// The marker's triangle runs from the row's top down 8 units, ending just above the segment lane,
// which starts at 10.
constexpr double kMarkerHeight = 8;
constexpr Lane kSegmentLane{10, 18};
constexpr Lane kSliceLane{32, 18};
constexpr Lane kRegionLane{54, 14};
// The row of regions of no single tile has their lane alone.
constexpr double kAnyTileRowHeight = 24;
// Leaves 4 units above and 6 below the 14-unit lane within the 24-unit any-tile row.
constexpr Lane kAnyTileLane{4, 14};
constexpr double kRowNameFontSize = 11;

void draw_marker(std::string& svg, const AddressScale& scale, const char* kind, const char* what,
                 std::uint32_t address, double top) {
  // The drawn range's end is exclusive, and an address outside the range draws no marker at all.
  if (address < scale.range().begin || address >= scale.range().end) return;
  const double x = scale.x_of(address);
  // The line runs from the row's top to the bottom of the slice lane (top + 50), crossing the
  // segments and slices but not the regions, and the path is a 6-unit-wide triangle centred on x
  // that points down.
  svg += "<g class=\"marker " + std::string(kind) + "\"><title>" + what + " " + hex(address) +
         "</title><line x1=\"" + number(x) + "\" y1=\"" + number(top) + "\" x2=\"" + number(x) +
         "\" y2=\"" + number(top + kSliceLane.y + kSliceLane.height) + "\"/><path d=\"M" +
         number(x - 3) + " " + number(top) + "h6l-3 " + number(kMarkerHeight) + "z\"/></g>\n";
}

// The row's name at the left, level with its first lane, and the drawn range's background from
// the first lane to the last.
void draw_row_frame(std::string& svg, const AddressScale& scale, const std::string& name,
                    const std::string& title, const Lane& first, const Lane& last, double top) {
  // The baseline is the first lane's middle plus a third of the font size, which roughly centres
  // the 11-pixel name there; the name is fitted to the label column less two margins.
  svg += "<text x=\"" + number(kMargin) + "\" y=\"" +
         number(top + first.y + first.height / 2 + kRowNameFontSize / 3) + "\"><title>" +
         xml_text(title) + "</title>" +
         xml_text(fitted_label(name, kRowNameFontSize, kLabelColumn - 2 * kMargin)) + "</text>\n";
  // The background spans the whole drawn range across, and in height from the first lane's top to
  // the last lane's bottom; in a detailed row that is from top + 10 with a height of 58.
  svg += "<rect class=\"window\" x=\"" + number(scale.left()) + "\" y=\"" + number(top + first.y) +
         "\" width=\"" + number(scale.width()) + "\" height=\"" +
         number(last.y + last.height - first.y) + "\"/>\n";
}

void draw_regions(std::string& svg, const AddressScale& scale,
                  std::span<const RegionsByTile::Entry> regions, bool any_tile, const Lane& lane,
                  double top) {
  for (const auto& [tile, region] : regions) {
    // The name is shortened once and used both in the hover title and as the label.
    const std::string name = shortened(region->name, kShownTextBytes);
    // The extra any-tile class gives these boxes the style's dashed outline, and their title says
    // they belong to no single tile.
    draw_box(svg, scale, any_tile ? "debug-region any-tile" : "debug-region", region->address,
             region->size, top + lane.y, lane.height,
             "debug region " + name + (any_tile ? " (no single tile)" : ""), name, "dark-label");
  }
}

void draw_segments(std::string& svg, const AddressScale& scale, const TileView& tile, double top) {
  const double y = top + kSegmentLane.y;
  for (std::size_t i = 0; i < tile.segments.size(); ++i) {
    const SegmentView& segment = tile.segments[i];
    const std::string name = "segment " + std::to_string(i);
    const std::string what = "tile " + std::to_string(tile.physical_tile) + " " + name +
                             " (flags " + hex(segment.flags) + ")";
    // The data part is capped at the segment's memory size; 100 data bytes in a 256-byte segment
    // draw 100 bytes as data and 156 as zero-filled, starting at address + 100.
    const std::uint64_t data = std::min<std::uint64_t>(segment.data.size(), segment.memory_size);
    // The segment's name goes in the zero-filled part when the data part is too narrow for it.
    const bool named = data > 0 && draw_box(svg, scale, "segment-data", segment.address, data, y,
                                            kSegmentLane.height, what + " data", name);
    // No zero-filled box is drawn when the data covers the whole segment, and a segment with no
    // data is a single zero-filled box that carries its name.
    if (segment.memory_size > data)
      draw_box(svg, scale, "segment-zero", segment.address + data, segment.memory_size - data, y,
               kSegmentLane.height, what + " zero-filled", named ? "zero-filled" : name,
               "dark-label");
  }
}

void draw_slices(std::string& svg, const AddressScale& scale,
                 std::span<const SlicesByTile::Entry> slices, double top) {
  for (const auto& [tile, s] : slices) {
    const std::string name = shortened(s.binding->name, kShownTextBytes);
    // The box's class is the slice's kind, which is input, output or weight and which the style
    // colours; the hover title adds the dtype, the shape and the slice's file offset.
    draw_box(svg, scale, s.kind, s.slice->tile_address, s.slice->size, top + kSliceLane.y,
             kSliceLane.height,
             std::string(s.kind) + " " + name + " (" +
                 shortened(s.binding->dtype, kShownTextBytes) + " " +
                 shortened(list_text(s.binding->shape), kShownTextBytes) + ", file offset " +
                 std::to_string(s.slice->file_offset) + ")",
             name);
  }
}

}  // namespace

double draw_detailed_row(std::string& svg, const AddressScale& scale, const TileView& tile,
                         std::span<const SlicesByTile::Entry> slices,
                         std::span<const RegionsByTile::Entry> regions, double top) {
  const std::string name = "tile " + std::to_string(tile.physical_tile);
  svg += "<g class=\"tile\" id=\"tile-" + std::to_string(tile.physical_tile) + "\">\n";
  draw_row_frame(svg, scale, name,
                 name + ": entry point " + hex(tile.entry_point) + ", command " +
                     hex(tile.command_address) + ", diagnostic " + hex(tile.diagnostic_address) +
                     ", " + std::to_string(tile.segments.size()) + " segments",
                 kSegmentLane, kRegionLane, top);
  draw_segments(svg, scale, tile, top);
  draw_slices(svg, scale, slices, top);
  // A tile numbered kAnyTile has no regions of its own: those are drawn in the any-tile row.
  if (tile.physical_tile != kAnyTile) draw_regions(svg, scale, regions, false, kRegionLane, top);
  // Markers are drawn after the boxes, so they paint over them.
  draw_marker(svg, scale, "entry", "entry point", tile.entry_point, top);
  draw_marker(svg, scale, "command", "command address", tile.command_address, top);
  draw_marker(svg, scale, "diagnostic", "diagnostic address", tile.diagnostic_address, top);
  svg += "</g>\n";
  // The height is the fixed 76 units whatever the row contains.
  return kRowHeight;
}

double draw_any_tile_row(std::string& svg, const AddressScale& scale,
                         std::span<const RegionsByTile::Entry> regions, double top) {
  svg += "<g class=\"any-tile-row\" id=\"any-tile\">\n";
  // The any-tile row passes its one lane as both first and last, so its background covers just
  // that lane.
  draw_row_frame(svg, scale, "any tile",
                 "debug regions of no single tile: " + std::to_string(regions.size()) + " regions",
                 kAnyTileLane, kAnyTileLane, top);
  draw_regions(svg, scale, regions, true, kAnyTileLane, top);
  svg += "</g>\n";
  return kAnyTileRowHeight;
}

}  // namespace vyr_tool
