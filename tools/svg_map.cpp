/*
 * Builds the tile-memory SVG document. memory_map_svg gathers the tiles to draw, either one or
 * all, together with the binding slices and debug regions indexed by tile. It then picks the
 * x-axis range: the chosen range, the whole window, or the span the items use, rounded out.
 * draw_rows_with_axes lays out the rows and calls back for each one, which goes to the detailed or
 * the overview drawer; when some debug region belongs to no single tile, its own row comes first.
 * A legend follows, and the body is wrapped with the XML header, title and inline style.
 */
#include "svg_map.hpp"

#include <algorithm>

#include "map_range.hpp"
#include "svg_map_rows.hpp"
#include "svg_text.hpp"
#include "text_format.hpp"
#include "tool_error.hpp"

namespace vyr_tool {

using namespace vyr_package;

namespace {

// The number of rows handed to draw_rows_with_axes for each axis in each mode: fewer in detail,
// where rows are tall, and more in the thin-row overview.
constexpr std::size_t kDetailedRowsPerAxis = 12;
constexpr std::size_t kOverviewRowsPerAxis = 128;
// Vertical space kept above the first row for the heading line, whose baseline sits at kMargin +
// 12.
constexpr double kHeadingHeight = 22;

// The class names here are the ones the row drawers and the legend keys use; overview rows are
// paths, so their colours are given as strokes instead of fills.
constexpr char kStyle[] = R"(
  text { font-family: sans-serif; font-size: 11px; fill: #222; }
  .axis text { font-size: 10px; fill: #555; }
  .axis line { stroke: #bbb; stroke-width: 0.5; }
  .heading { font-size: 12px; }
  .window { fill: #f4f4f4; stroke: #bbb; stroke-width: 0.5; }
  .segment-data { fill: #4c72b0; }
  .segment-zero { fill: #a9bfe0; }
  .input { fill: #55a868; }
  .output { fill: #dd8452; }
  .weight { fill: #8172b3; }
  .debug-region { fill: #937860; fill-opacity: 0.45; stroke: #6b5644; stroke-width: 0.5; }
  .any-tile { stroke-dasharray: 2 1; }
  .marker { stroke-width: 1.5; }
  .entry { stroke: #c44e52; fill: #c44e52; }
  .command { stroke: #222; fill: #222; }
  .diagnostic { stroke: #da8bc3; fill: #da8bc3; }
  .box-label { font-size: 9px; fill: #fff; pointer-events: none; }
  .dark-label { font-size: 9px; fill: #222; pointer-events: none; }
  .overview-row text { font-size: 7px; fill: #444; }
  .overview-row path { fill: none; stroke-width: 6; }
  .overview-row .segment-data { stroke: #4c72b0; }
  .overview-row .segment-zero { stroke: #a9bfe0; }
  .overview-row .input { stroke: #55a868; }
  .overview-row .output { stroke: #dd8452; }
  .overview-row .weight { stroke: #8172b3; }
)";

using Key = std::pair<const char*, const char*>;
// Each pair is a CSS class and its legend text; debug-region is kept last so that the overview can
// drop it by shortening the list by one.
constexpr Key kBoxKeys[] = {{"segment-data", "segment data"},
                            {"segment-zero", "zero-filled"},
                            {"input", "input"},
                            {"output", "output"},
                            {"weight", "weight"},
                            {"debug-region", "debug region"}};
// Markers appear only in detailed rows, so their keys join the legend only in that mode.
constexpr Key kMarkerKeys[] = {
    {"entry", "entry point"}, {"command", "command address"}, {"diagnostic", "diagnostic address"}};

// Entries hold pointers to the bindings and slices inside app, each tagged with its kind and keyed
// by the slice's tile, so app must outlive the result.
SlicesByTile slices_by_tile(const Application& app) {
  std::vector<SlicesByTile::Entry> slices;
  const auto add = [&](const std::vector<Binding>& bindings, const char* kind) {
    for (const Binding& binding : bindings) {
      for (const RegionSlice& slice : binding.slices)
        slices.push_back({slice.tile, {kind, &binding, &slice}});
    }
  };
  add(app.inputs, "input");
  add(app.outputs, "output");
  add(app.weights, "weight");
  return SlicesByTile(std::move(slices));
}

// Every debug region under its tile, those of no single tile under kAnyTile.
RegionsByTile regions_by_tile(const Application& app) {
  std::vector<RegionsByTile::Entry> regions;
  regions.reserve(app.debug_regions.size());
  for (const DebugRegion& region : app.debug_regions)
    regions.push_back({region.physical_tile, &region});
  return RegionsByTile(std::move(regions));
}

// Tiles keep the package's order; with only_tile set, a tile number the package lacks is an error
// rather than an empty map.
MapContents contents_of(const PackageView& package, std::optional<std::uint32_t> only_tile) {
  const Application& app = package.metadata();
  MapContents contents{{}, slices_by_tile(app), regions_by_tile(app)};
  for (const TileView& tile : package.tiles()) {
    if (!only_tile || tile.physical_tile == *only_tile) contents.tiles.push_back(&tile);
  }
  if (only_tile && contents.tiles.empty())
    throw ToolError("unknown tile " + std::to_string(*only_tile));
  return contents;
}

// The addresses of the window that the drawn items touch: the tiles' segments, slices, debug
// regions and marked addresses, and unless one tile is in focus, the regions of no single tile;
// the whole window when they touch none of it.
AddressRange used_range(const MapContents& contents, bool one_tile) {
  const AddressRange window = tile_memory_window();
  // Starts inverted, with begin at the window's end and end at its begin, so the first item
  // touched sets both bounds and an untouched range stays empty.
  AddressRange used{window.end, window.begin};
  const auto touch = [&](std::uint64_t start, std::uint64_t size) {
    // A zero size counts as one byte, so a marker or an empty item still widens the range (start
    // 0x1000, size 0 gives end 0x1001), and a sum that would overflow clamps to UINT64_MAX.
    const std::uint64_t end =
        size > UINT64_MAX - start ? UINT64_MAX : start + std::max<std::uint64_t>(size, 1);
    // Items wholly outside the window are ignored, and items partly outside are clipped to it.
    if (end <= window.begin || start >= window.end) return;
    used.begin = std::min(used.begin, std::max(start, window.begin));
    used.end = std::max(used.end, std::min(end, window.end));
  };
  const auto touch_regions = [&](std::uint32_t tile) {
    for (const auto& [key, region] : contents.regions.of(tile))
      touch(region->address, region->size);
  };
  // With one tile in focus, regions of no single tile do not widen the range.
  if (!one_tile) touch_regions(kAnyTile);
  for (const TileView* tile : contents.tiles) {
    for (const SegmentView& segment : tile->segments) touch(segment.address, segment.memory_size);
    for (const auto& [key, s] : contents.slices.of(tile->physical_tile))
      touch(s.slice->tile_address, s.slice->size);
    touch_regions(tile->physical_tile);
    // The entry, command and diagnostic addresses each count as a single byte.
    for (const std::uint32_t marked :
         {tile->entry_point, tile->command_address, tile->diagnostic_address})
      touch(marked, 1);
  }
  // When nothing falls inside the window, the whole window is drawn; otherwise rounded_out widens
  // the span, bounded by the window.
  if (used.begin >= used.end) return window;
  return rounded_out(used, window);
}

AddressRange drawn_range(const MapContents& contents, const MapOptions& options) {
  // A chosen range takes precedence over full, and full over the used range; heading names the
  // span with the same precedence.
  if (options.range) return *options.range;
  if (options.full) return tile_memory_window();
  return used_range(contents, options.tile.has_value());
}

std::string heading(const AddressRange& range, const MapOptions& options, std::size_t tiles,
                    bool overview) {
  const char* span = options.range  ? "the chosen range"
                     : options.full ? "the whole window"
                                    : "the range the tiles use";
  // The bounds are joined by an en dash, e.g. "0x1000–0x8000 (the range the tiles use), 2 tiles",
  // with the overview note appended only in that mode.
  return hex(range.begin) + "\u2013" + hex(range.end) + " (" + span + "), " +
         std::to_string(tiles) + (tiles == 1 ? " tile" : " tiles") +
         (overview ? ": an overview, one row per tile coloured by use, with the bytes its "
                     "segments occupy"
                   : "");
}

}  // namespace

std::string memory_map_svg(const PackageView& package, const MapOptions& options) {
  const MapContents contents = contents_of(package, options.tile);
  const AddressRange range = drawn_range(contents, options);
  const AddressScale scale(range, kLabelColumn, kPlotWidth);
  const auto ticks = axis_ticks(scale, kAxisFontSize);
  const auto any_tile_regions = contents.regions.of(kAnyTile);
  const bool any_tile_row = !any_tile_regions.empty();
  // Only the tile count decides the mode: 65 tiles draw an overview and 64 are drawn in detail,
  // whether or not the any-tile row is added.
  const bool overview = contents.tiles.size() > kOverviewAboveTiles;
  const std::string title = heading(range, options, contents.tiles.size(), overview);

  std::string body = "<text class=\"heading\" x=\"" + number(kLabelColumn) + "\" y=\"" +
                     number(kMargin + 12) + "\">tile memory " + title + "</text>\n";
  // When the any-tile row exists it is row 0, and the post-decrement shifts the other indices so
  // that row 1 draws tiles[0]; every drawer returns its row's height.
  const auto draw_row = [&](std::size_t i, double top) {
    if (any_tile_row && i-- == 0) return draw_any_tile_row(body, scale, any_tile_regions, top);
    const TileView& tile = *contents.tiles[i];
    const auto slices = contents.slices.of(tile.physical_tile);
    if (overview) return draw_overview_row(body, scale, tile, slices, top);
    return draw_detailed_row(body, scale, tile, slices, contents.regions.of(tile.physical_tile),
                             top);
  };
  // The row count includes the any-tile row, and the returned bottom of the rows places the legend
  // 8 units below.
  const double rows_bottom = draw_rows_with_axes(
      body, ticks, kMargin + kHeadingHeight, contents.tiles.size() + (any_tile_row ? 1 : 0),
      overview ? kOverviewRowsPerAxis : kDetailedRowsPerAxis, draw_row);
  // Overview rows draw no debug regions, so the legend drops the debug-region key in the overview
  // unless the any-tile row shows regions.
  std::vector<Key> keys(std::begin(kBoxKeys),
                        std::end(kBoxKeys) - (overview && !any_tile_row ? 1 : 0));
  if (!overview) keys.insert(keys.end(), std::begin(kMarkerKeys), std::end(kMarkerKeys));
  // draw_legend returns the legend's bottom, and one more margin below it gives the page height.
  const double height = draw_legend(body, keys, rows_bottom + 8) + kMargin;

  std::string svg = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
  // Width, height and viewBox use the same numbers, so one user unit is one pixel.
  svg += "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" + number(kPageWidth) +
         "\" height=\"" + number(height) + "\" viewBox=\"0 0 " + number(kPageWidth) + " " +
         number(height) + "\">\n";
  svg += "<title>tile memory " + title + "</title>\n";
  svg += "<style>" + std::string(kStyle) + "</style>\n";
  return svg + body + "</svg>\n";
}

}  // namespace vyr_tool
