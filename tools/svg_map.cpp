#include "svg_map.hpp"

#include <algorithm>
#include <cstdio>
#include <memory>
#include <unordered_map>

#include "files.hpp"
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

// Text for XML character data and attribute values. Characters that XML 1.0 cannot carry at all
// (most control characters) become U+FFFD, so that a name can never break the document.
std::string xml_text(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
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
          out += "\xef\xbf\xbd";
        else
          out += c;
    }
  }
  return out;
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

std::unordered_map<std::uint32_t, std::vector<SliceBox>> slices_by_tile(const Application& app) {
  std::unordered_map<std::uint32_t, std::vector<SliceBox>> by_tile;
  const auto add = [&](const std::vector<Binding>& bindings, const char* kind) {
    for (const Binding& binding : bindings) {
      for (const RegionSlice& slice : binding.slices)
        by_tile[slice.tile].push_back({kind, &binding, &slice});
    }
  };
  add(app.inputs, "input");
  add(app.outputs, "output");
  add(app.weights, "weight");
  return by_tile;
}

void tile_row(std::string& svg, const Application& app, const TileView& tile,
              const std::vector<SliceBox>& slices, double top, const RowLayout& row) {
  const std::string name = "tile " + std::to_string(tile.physical_tile);
  svg += "<g class=\"tile\" id=\"tile-" + std::to_string(tile.physical_tile) + "\">\n";
  svg += "<text x=\"" + number(kMargin) + "\" y=\"" +
         number(top + std::min(row.height - 2, row.segment_y + row.segment_h)) + "\"" +
         (row.labels ? "" : " font-size=\"9\"") + "><title>" +
         xml_text(name + ": entry point " + hex(tile.entry_point) + ", command " +
                  hex(tile.command_address) + ", diagnostic " + hex(tile.diagnostic_address) +
                  ", " + std::to_string(tile.segments.size()) + " segments") +
         "</title>" + name + "</text>\n";
  svg += "<rect class=\"window\" x=\"" + number(x_of(kTileMemoryBase)) + "\" y=\"" +
         number(top + row.segment_y) + "\" width=\"" + number(kWindowWidth) + "\" height=\"" +
         number(row.region_y + row.region_h - row.segment_y) + "\"/>\n";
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
  for (const SliceBox& s : slices) {
    box(svg, s.kind, s.slice->tile_address, s.slice->size, top + row.binding_y, row.binding_h,
        std::string(s.kind) + " " + s.binding->name + " (" + s.binding->dtype + " " +
            list_text(s.binding->shape) + ", file offset " + std::to_string(s.slice->file_offset) +
            ")",
        row.labels ? s.binding->name : std::string());
  }
  for (const DebugRegion& region : app.debug_regions) {
    const bool any = region.physical_tile == kAnyTile;
    if (!any && region.physical_tile != tile.physical_tile) continue;
    box(svg, any ? "debug-region any-tile" : "debug-region", region.address, region.size,
        top + row.region_y, row.region_h,
        "debug region " + region.name + (any ? " (no single tile)" : ""),
        row.labels ? region.name : std::string(), "region-label");
  }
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
  const double rows_top = kMargin + kAxisHeight;
  const double rows_bottom = rows_top + row.height * static_cast<double>(tiles.size());
  const double width = kLabelWidth + kWindowWidth + 2 * kMargin;
  const double height = rows_bottom + 30;

  std::string svg = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
  svg += "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" + number(width) + "\" height=\"" +
         number(height) + "\" viewBox=\"0 0 " + number(width) + " " + number(height) + "\">\n";
  svg += "<title>tile memory " + hex(kTileMemoryBase) + "\u2013" + hex(kWindowEnd) + ", " +
         std::to_string(tiles.size()) + (tiles.size() == 1 ? " tile" : " tiles") + "</title>\n";
  svg += "<style>" + std::string(kStyle) + "</style>\n";
  axis(svg, rows_top - 4, rows_bottom);
  const auto slices = slices_by_tile(app);
  const std::vector<SliceBox> none;
  for (std::size_t i = 0; i < tiles.size(); ++i) {
    const auto found = slices.find(tiles[i]->physical_tile);
    tile_row(svg, app, *tiles[i], found == slices.end() ? none : found->second,
             rows_top + row.height * static_cast<double>(i), row);
  }
  legend(svg, rows_bottom + 12);
  return svg + "</svg>\n";
}

}  // namespace vyr_tool
