#include "svg_map.hpp"

#include <algorithm>
#include <cstdio>
#include <memory>
#include <span>

#include "files.hpp"
#include "keyed_groups.hpp"
#include "text_format.hpp"
#include "tool_error.hpp"

namespace vyr_tool {

using namespace vyr_package;

namespace {

constexpr std::uint64_t kWindowEnd = std::uint64_t{kTileMemoryBase} + kTileMemorySize;
constexpr std::uint32_t kAnyTile = 0xffffffff;  // a debug region that belongs to no single tile
constexpr double kLabelWidth = 110;
constexpr double kWindowWidth = 1200;
constexpr double kMargin = 10;
constexpr double kAxisHeight = 34;
constexpr double kPixelsPerByte = kWindowWidth / kTileMemorySize;
constexpr std::size_t kDetailedTiles = 16;  // above this, rows are compact and unlabelled
// Names, dtypes and shapes are shown up to this many bytes: a box's text stays small whatever a
// package names, so the picture grows with the number of boxes and not with names times boxes.
constexpr std::size_t kShownTextBytes = 120;

// Vertical placement within one tile's row.
struct RowLayout {
  double height, marker, segment_y, segment_h, binding_y, binding_h, region_y, region_h;
  bool labels;
};

constexpr RowLayout kDetailed{76, 8, 10, 18, 32, 18, 54, 14, true};
constexpr RowLayout kCompact{16, 2, 2, 5, 7.5, 4, 12, 2.5, false};

constexpr char kStyle[] = R"(
  text { font-family: sans-serif; font-size: 11px; fill: #222; }
  .axis text { font-size: 10px; fill: #555; }
  .axis line { stroke: #999; stroke-width: 0.5; }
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
  .region-label { font-size: 9px; fill: #222; pointer-events: none; }
)";

constexpr std::string_view kReplacement = "\xef\xbf\xbd";  // U+FFFD

// U+FFFE and U+FFFF, the two characters above the controls that XML 1.0 forbids (a surrogate
// cannot occur in UTF-8): EF BF BE and EF BF BF.
bool is_xml_noncharacter(std::string_view text, std::size_t i) {
  return text.substr(i, 2) == "\xef\xbf" && i + 2 < text.size() &&
         (text[i + 2] == '\xbe' || text[i + 2] == '\xbf');
}

// Text for XML character data and attribute values. Characters that XML 1.0 cannot carry at all
// (control characters other than tab and line ends, U+FFFE, U+FFFF) become U+FFFD, so that a
// name can never break the document.
std::string xml_text(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (is_xml_noncharacter(text, i)) {
      out += kReplacement;
      i += 2;
      continue;
    }
    switch (c) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '"':
        out += "&quot;";
        break;
      case '\'':
        out += "&apos;";
        break;
      default:
        if (static_cast<unsigned char>(c) < 0x20 && c != '\t' && c != '\n' && c != '\r')
          out += kReplacement;
        else
          out += c;
    }
  }
  return out;
}

// `text` cut to at most kShownTextBytes at a character boundary, an ellipsis marking the cut.
std::string shown(std::string_view text) {
  if (text.size() <= kShownTextBytes) return std::string(text);
  std::size_t end = kShownTextBytes;
  while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
  return std::string(text.substr(0, end)) + "\u2026";
}

std::string number(double value) {
  char text[32];
  std::snprintf(text, sizeof text, "%.3f", value);
  std::string s = text;
  s.erase(s.find_last_not_of('0') + 1);
  if (s.back() == '.') s.pop_back();
  return s;
}

double x_of(std::uint64_t address) {
  return kLabelWidth + (static_cast<double>(address) - kTileMemoryBase) * kPixelsPerByte;
}

std::string range_text(std::uint64_t start, std::uint64_t size) {
  return hex(start) + "\u2013" + hex(start + size) + ", " + std::to_string(size) + " bytes";
}

// One box, drawn where its addresses say and clipped to the window; none when it lies outside.
void box(std::string& svg, const char* css_class, std::uint64_t start, std::uint64_t size, double y,
         double height, const std::string& title, const std::string& label = {},
         const char* label_class = "box-label") {
  const std::uint64_t from = std::max<std::uint64_t>(start, kTileMemoryBase);
  const std::uint64_t to = std::min(start + size, kWindowEnd);
  if (from > to || (from == to && size > 0)) return;
  const double x = x_of(from);
  // Tiny pieces stay visible: at least a third of a pixel wide, still starting where they start.
  const double width = std::max(x_of(to) - x, 0.35);
  svg += "<rect class=\"" + std::string(css_class) + "\" x=\"" + number(x) + "\" y=\"" + number(y) +
         "\" width=\"" + number(width) + "\" height=\"" + number(height) + "\"><title>" +
         xml_text(title + ": " + range_text(start, size)) + "</title></rect>\n";
  constexpr double kCharWidth = 5.5;
  if (!label.empty() && width > kCharWidth * static_cast<double>(label.size()) + 4) {
    svg += "<text class=\"" + std::string(label_class) + "\" x=\"" + number(x + 2) + "\" y=\"" +
           number(y + height - 4) + "\">" + xml_text(label) + "</text>\n";
  }
}

void marker(std::string& svg, const char* kind, const char* what, std::uint32_t address, double top,
            const RowLayout& row) {
  if (address < kTileMemoryBase || address >= kWindowEnd) return;
  const double x = x_of(address);
  const std::string title = "<title>" + std::string(what) + " " + hex(address) + "</title>";
  svg += "<g class=\"marker " + std::string(kind) + "\">" + title + "<line x1=\"" + number(x) +
         "\" y1=\"" + number(top) + "\" x2=\"" + number(x) + "\" y2=\"" +
         number(top + row.binding_y + row.binding_h) + "\"/><path d=\"M" + number(x - 3) + " " +
         number(top) + "h6l-3 " + number(row.marker) + "z\"/></g>\n";
}

struct SliceBox {
  const char* kind;
  const Binding* binding;
  const RegionSlice* slice;
};

using SlicesByTile = KeyedGroups<std::uint32_t, SliceBox>;
using RegionsByTile = KeyedGroups<std::uint32_t, const DebugRegion*>;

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

// The lane of debug regions in a row: a tile's own, or (any_tile) those of no single tile.
void region_boxes(std::string& svg, std::span<const RegionsByTile::Entry> regions, bool any_tile,
                  double top, const RowLayout& row) {
  for (const auto& [tile, region] : regions) {
    const std::string name = shown(region->name);
    box(svg, any_tile ? "debug-region any-tile" : "debug-region", region->address, region->size,
        top + row.region_y, row.region_h,
        "debug region " + name + (any_tile ? " (no single tile)" : ""),
        row.labels ? name : std::string(), "region-label");
  }
}

void row_label(std::string& svg, const std::string& name, const std::string& title, double top,
               const RowLayout& row) {
  svg += "<text x=\"" + number(kMargin) + "\" y=\"" +
         number(top + std::min(row.height - 2, row.segment_y + row.segment_h)) + "\"" +
         (row.labels ? "" : " font-size=\"9\"") + "><title>" + xml_text(title) + "</title>" + name +
         "</text>\n";
  svg += "<rect class=\"window\" x=\"" + number(x_of(kTileMemoryBase)) + "\" y=\"" +
         number(top + row.segment_y) + "\" width=\"" + number(kWindowWidth) + "\" height=\"" +
         number(row.region_y + row.region_h - row.segment_y) + "\"/>\n";
}

// The row of the debug regions that belong to no single tile, drawn once above the tiles' rows
// rather than in each of them.
void any_tile_row(std::string& svg, std::span<const RegionsByTile::Entry> regions, double top,
                  const RowLayout& row) {
  svg += "<g class=\"any-tile-row\" id=\"any-tile\">\n";
  row_label(svg, "any tile",
            "debug regions of no single tile: " + std::to_string(regions.size()) + " regions", top,
            row);
  region_boxes(svg, regions, true, top, row);
  svg += "</g>\n";
}

void tile_row(std::string& svg, const TileView& tile, std::span<const SlicesByTile::Entry> slices,
              std::span<const RegionsByTile::Entry> regions, double top, const RowLayout& row) {
  const std::string name = "tile " + std::to_string(tile.physical_tile);
  svg += "<g class=\"tile\" id=\"tile-" + std::to_string(tile.physical_tile) + "\">\n";
  row_label(svg, name,
            name + ": entry point " + hex(tile.entry_point) + ", command " +
                hex(tile.command_address) + ", diagnostic " + hex(tile.diagnostic_address) + ", " +
                std::to_string(tile.segments.size()) + " segments",
            top, row);
  for (std::size_t i = 0; i < tile.segments.size(); ++i) {
    const SegmentView& segment = tile.segments[i];
    const std::string what =
        name + " segment " + std::to_string(i) + " (flags " + hex(segment.flags) + ")";
    const std::uint64_t data = std::min<std::uint64_t>(segment.data.size(), segment.memory_size);
    if (data > 0)
      box(svg, "segment-data", segment.address, data, top + row.segment_y, row.segment_h,
          what + " data");
    if (segment.memory_size > data)
      box(svg, "segment-zero", segment.address + data, segment.memory_size - data,
          top + row.segment_y, row.segment_h, what + " zero-filled");
  }
  for (const auto& [key, s] : slices) {
    const std::string name = shown(s.binding->name);
    box(svg, s.kind, s.slice->tile_address, s.slice->size, top + row.binding_y, row.binding_h,
        std::string(s.kind) + " " + name + " (" + shown(s.binding->dtype) + " " +
            shown(list_text(s.binding->shape)) + ", file offset " +
            std::to_string(s.slice->file_offset) + ")",
        row.labels ? name : std::string());
  }
  // A tile numbered kAnyTile has no regions of its own: those are drawn in the any-tile row.
  if (tile.physical_tile != kAnyTile) region_boxes(svg, regions, false, top, row);
  marker(svg, "entry", "entry point", tile.entry_point, top, row);
  marker(svg, "command", "command address", tile.command_address, top, row);
  marker(svg, "diagnostic", "diagnostic address", tile.diagnostic_address, top, row);
  svg += "</g>\n";
}

void axis(std::string& svg, double y, double bottom) {
  svg += "<g class=\"axis\">\n";
  constexpr std::uint64_t kStep = 0x10000;
  std::vector<std::uint64_t> ticks = {kTileMemoryBase};
  for (std::uint64_t a = (kTileMemoryBase / kStep + 1) * kStep; a < kWindowEnd; a += kStep)
    ticks.push_back(a);
  ticks.push_back(kWindowEnd);
  for (std::uint64_t address : ticks) {
    const double x = x_of(address);
    svg += "<line x1=\"" + number(x) + "\" y1=\"" + number(y) + "\" x2=\"" + number(x) +
           "\" y2=\"" + number(bottom) + "\"/><text x=\"" + number(x) + "\" y=\"" + number(y - 3) +
           "\" text-anchor=\"middle\">" + hex(address) + "</text>\n";
  }
  svg += "</g>\n";
}

void legend(std::string& svg, double y) {
  static constexpr std::pair<const char*, const char*> kKeys[] = {
      {"segment-data", "segment data"},
      {"segment-zero", "zero-filled"},
      {"input", "input"},
      {"output", "output"},
      {"weight", "weight"},
      {"debug-region", "debug region"},
      {"entry", "entry point"},
      {"command", "command address"},
      {"diagnostic", "diagnostic address"}};
  double x = kLabelWidth;
  svg += "<g class=\"legend\">\n";
  for (const auto& [css_class, text] : kKeys) {
    svg += "<rect class=\"" + std::string(css_class) + "\" x=\"" + number(x) + "\" y=\"" +
           number(y) + "\" width=\"10\" height=\"10\"/><text x=\"" + number(x + 14) + "\" y=\"" +
           number(y + 9) + "\">" + text + "</text>\n";
    x += 24 + 6 * static_cast<double>(std::string_view(text).size());
  }
  svg += "</g>\n";
}

}  // namespace

std::string memory_map_svg(const PackageView& package, std::optional<std::uint32_t> only_tile) {
  const Application& app = package.metadata();
  std::vector<const TileView*> tiles;
  for (const TileView& tile : package.tiles()) {
    if (!only_tile || tile.physical_tile == *only_tile) tiles.push_back(&tile);
  }
  if (only_tile && tiles.empty()) throw ToolError("unknown tile " + std::to_string(*only_tile));
  const RowLayout& row = tiles.size() > kDetailedTiles ? kCompact : kDetailed;
  const auto slices = slices_by_tile(app);
  const auto regions = regions_by_tile(app);
  const auto any_tile_regions = regions.of(kAnyTile);
  const std::size_t rows = tiles.size() + (any_tile_regions.empty() ? 0 : 1);
  const double rows_top = kMargin + kAxisHeight;
  const double rows_bottom = rows_top + row.height * static_cast<double>(rows);
  const double width = kLabelWidth + kWindowWidth + 2 * kMargin;
  const double height = rows_bottom + 30;

  std::string svg = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
  svg += "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" + number(width) + "\" height=\"" +
         number(height) + "\" viewBox=\"0 0 " + number(width) + " " + number(height) + "\">\n";
  svg += "<title>tile memory " + hex(kTileMemoryBase) + "\u2013" + hex(kWindowEnd) + ", " +
         std::to_string(tiles.size()) + (tiles.size() == 1 ? " tile" : " tiles") + "</title>\n";
  svg += "<style>" + std::string(kStyle) + "</style>\n";
  axis(svg, rows_top - 4, rows_bottom);
  double top = rows_top;
  if (!any_tile_regions.empty()) {
    any_tile_row(svg, any_tile_regions, top, row);
    top += row.height;
  }
  for (const TileView* tile : tiles) {
    tile_row(svg, *tile, slices.of(tile->physical_tile), regions.of(tile->physical_tile), top, row);
    top += row.height;
  }
  legend(svg, rows_bottom + 12);
  return svg + "</svg>\n";
}

}  // namespace vyr_tool
