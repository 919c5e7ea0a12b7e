// The memory map's geometry, read back from its SVG: boxes never thinner than can be seen and
// titled with their true range, labels inside their boxes, axis labels apart, the x-axis spanning
// what the options ask, and a dense overview for many tiles.

#include <algorithm>

#include "support/fixtures.hpp"
#include "support/svg_elements.hpp"
#include "svg_map.hpp"
#include "svg_map_parts.hpp"
#include "svg_text.hpp"
#include "text_format.hpp"

namespace vyr_test {
namespace {

using vyr_tool::AddressRange;
using vyr_tool::MapOptions;

// Draws the package as the tool would: written to bytes, read back as a view, then rendered with
// the given options.
std::string map_of(const Application& app, const MapOptions& options = {}) {
  const std::vector<std::uint8_t> bytes = written(app);
  const auto view = PackageView::read(bytes);
  EXPECT_TRUE(succeeds(view));
  return vyr_tool::memory_map_svg(*view, options);
}

// Keeps rects with a non-empty title; svg_elements gives a rect its title as content, so rects
// without a title drop out.
std::vector<SvgElement> titled_boxes(const std::vector<SvgElement>& elements) {
  std::vector<SvgElement> boxes;
  std::copy_if(elements.begin(), elements.end(), std::back_inserter(boxes),
               [](const SvgElement& e) { return e.tag == "rect" && !e.content.empty(); });
  return boxes;
}

// Matches by prefix on content, so it finds rects by their title and texts by their characters
// alike.
bool has_title_starting(const std::vector<SvgElement>& elements, const std::string& start) {
  return std::any_of(elements.begin(), elements.end(),
                     [&](const SvgElement& e) { return e.content.starts_with(start); });
}

// The data holds `data` bytes of 7 and may be shorter than memory_size; by default the segment
// carries no data at all.
Segment segment_at(std::uint32_t address, std::uint32_t memory_size, std::size_t data = 0) {
  return {
      .address = address, .memory_size = memory_size, .data = std::vector<std::uint8_t>(data, 7)};
}

// Lays the slices end to end in file order and makes the shape the total byte count; slices of 1
// and 256 bytes get offsets 0 and 1 and shape {257}.
Binding binding(std::string name, std::vector<RegionSlice> slices) {
  std::uint64_t bytes = 0;
  for (RegionSlice& slice : slices) {
    slice.file_offset = bytes;
    bytes += slice.size;
  }
  return {.name = std::move(name),
          .dtype = "u8",
          .shape = {static_cast<std::uint32_t>(bytes)},
          .slices = std::move(slices)};
}

// Two tiles: tile 0 from the window's base, with a 1-byte weight and a 256-byte input on it and
// named boxes of many widths; tile 1 far up the window; a region of no single tile.
Application layout_package() {
  Application app;
  // Tile 0's segment spans 0x8000 bytes of memory but carries 0x100 bytes of data, which the
  // clipping case below expects as 0x4c000–0x4c100.
  app.tiles.push_back({.physical_tile = 0,
                       .entry_point = kTileMemoryBase,
                       .segments = {segment_at(kTileMemoryBase, 0x8000, 0x100)}});
  app.tiles.push_back({.physical_tile = 1, .segments = {segment_at(0x60000, 0x2000, 0x2000)}});
  // The 1-byte weight is the thinnest box; the title checked below gives its range as
  // 0x4c010–0x4c011.
  app.weights.push_back(binding("w.tiny", {{.tile = 0, .tile_address = 0x4c010, .size = 1}}));
  app.inputs.push_back(binding("image", {{.tile = 0, .tile_address = 0x4d000, .size = 256}}));
  // The ampersand and angle brackets must be escaped in the SVG; svg_elements decodes them again,
  // so checks compare against the raw name.
  app.weights.push_back(
      binding("conv1.weight & <bias>", {{.tile = 0, .tile_address = 0x4e000, .size = 0x4000}}));
  app.weights.push_back(
      binding("WWWWWWWWWWWWWWWWWWWW", {{.tile = 0, .tile_address = 0x53000, .size = 0x800}}));
  // A 16-byte non-ASCII name of eight two-byte characters, whose label is expected to be cut
  // short.
  app.outputs.push_back(binding("\xc3\xbc\xc3\xbc\xc3\xbc\xc3\xbc\xc3\xbc\xc3\xbc\xc3\xbc\xc3\xbc",
                                {{.tile = 1, .tile_address = 0x60000, .size = 0x300}}));
  // 0xffffffff stands for the region of no single tile described above.
  app.debug_regions.push_back({.physical_tile = 0xffffffff,
                               .address = 0x4c000,
                               .size = 0x800,
                               .name = "linked executable"});
  app.debug_regions.push_back(
      {.physical_tile = 1, .address = 0x61000, .size = 0x40, .name = "stack"});
  return app;
}

// Four spans: the default range the tiles use, the whole window, tile 0 alone, and an explicit
// 32-byte range.
const MapOptions kSpans[] = {
    {}, {.full = true}, {.tile = 0}, {.range = AddressRange{0x4c000, 0x4c020}}};

TEST(SvgMapGeometry, EveryBoxIsVisibleAndTitledWithItsTrueRange) {
  for (const MapOptions& options : kSpans) {
    const auto boxes = titled_boxes(svg_elements(map_of(layout_package(), options)));
    ASSERT_FALSE(boxes.empty());
    for (const SvgElement& box : boxes) {
      EXPECT_GE(box.width, vyr_tool::kMinBoxWidth) << box.content;
      EXPECT_GE(box.x, vyr_tool::kLabelColumn) << box.content;
      // The 1e-3 slack absorbs floating-point rounding at the plot's right edge.
      EXPECT_LE(box.x + box.width, vyr_tool::kLabelColumn + vyr_tool::kPlotWidth + 1e-3)
          << box.content;
    }
    EXPECT_TRUE(has_title_starting(boxes,
                                   "weight w.tiny (u8 [1], file offset 0): "
                                   "0x4c010\u20130x4c011, 1 bytes"));
  }
  // The 256-byte input, 0.5 px to the whole window's scale, is drawn 3 px wide.
  const auto full = titled_boxes(svg_elements(map_of(layout_package(), {.full = true})));
  const auto input = std::find_if(full.begin(), full.end(), [](const SvgElement& e) {
    return e.content.starts_with("input image");
  });
  ASSERT_NE(input, full.end());
  EXPECT_DOUBLE_EQ(input->width, vyr_tool::kMinBoxWidth);
}

// A label's box is taken to be the element just before it, so the map must write each label
// directly after its rect.
TEST(SvgMapGeometry, LabelsLieInsideTheirBoxes) {
  for (const MapOptions& options : kSpans) {
    const auto elements = svg_elements(map_of(layout_package(), options));
    std::vector<std::string> labels;
    for (std::size_t i = 1; i < elements.size(); ++i) {
      const SvgElement& label = elements[i];
      if (label.css_class != "box-label" && label.css_class != "dark-label") continue;
      const SvgElement& box = elements[i - 1];
      ASSERT_EQ(box.tag, "rect") << label.content;
      // The label's width is estimated from its decoded text at the box label font size.
      const double width = vyr_tool::text_width(label.content, vyr_tool::kBoxLabelFontSize);
      EXPECT_GE(label.x, box.x) << label.content;
      EXPECT_LE(label.x + width, box.x + box.width) << label.content;
      // Ascenders reach about 0.8 of the font above the baseline, descenders 0.25 below.
      EXPECT_GE(label.y - 0.8 * vyr_tool::kBoxLabelFontSize, box.y) << label.content;
      EXPECT_LE(label.y + 0.25 * vyr_tool::kBoxLabelFontSize, box.y + box.height) << label.content;
      labels.push_back(label.content);
    }
    // Each span must draw at least one labelled box.
    EXPECT_FALSE(labels.empty());
  }
  // In the range the tiles use, the 16 KiB weight has room for its whole name, markup and all;
  // the wide letters and the non-ASCII name are cut short.
  const auto used = svg_elements(map_of(layout_package()));
  // Any class ending in "-label" counts, and the text must match exactly, so a shortened name is
  // not counted as shown.
  const auto shown = [&](const std::string& text) {
    return std::any_of(used.begin(), used.end(), [&](const SvgElement& e) {
      return e.css_class.ends_with("-label") && e.content == text;
    });
  };
  EXPECT_TRUE(shown("conv1.weight & <bias>"));
  EXPECT_FALSE(shown("WWWWWWWWWWWWWWWWWWWW"));
  EXPECT_FALSE(shown("\xc3\xbc\xc3\xbc\xc3\xbc\xc3\xbc\xc3\xbc\xc3\xbc\xc3\xbc\xc3\xbc"));
}

TEST(SvgMapGeometry, AxisLabelsNeverOverlap) {
  // One byte, 17 bytes, unaligned ends, the window's top 32 KiB and a range crossing a 4 KiB
  // boundary stress tick spacing.
  const AddressRange ranges[] = {{0x4c000, 0xe8000}, {0x4c000, 0x4c001}, {0x4c000, 0x4c011},
                                 {0x4c123, 0xe7fff}, {0xe0000, 0xe8000}, {0x4c0ff, 0x4d101}};
  for (const AddressRange& range : ranges) {
    const auto elements = svg_elements(map_of(layout_package(), {.range = range}));
    std::vector<SvgElement> first_axis;
    for (const SvgElement& e : elements) {
      // Only the first axis row is kept: the texts in axis groups that share the y of the first
      // one, since the axis may be repeated lower down.
      if (e.in_axis && e.tag == "text" && (first_axis.empty() || e.y == first_axis[0].y))
        first_axis.push_back(e);
    }
    ASSERT_GE(first_axis.size(), 2u);
    // Both ends of the range must be labelled exactly, in the same hex form as vyr_tool::hex.
    EXPECT_EQ(first_axis.front().content, vyr_tool::hex(range.begin));
    EXPECT_EQ(first_axis.back().content, vyr_tool::hex(range.end));
    // Starting from 0 also keeps the first label from reaching past the page's left edge; with a
    // middle anchor each label spans x minus half its width to x plus half.
    double previous_right = 0;
    for (const SvgElement& label : first_axis) {
      ASSERT_EQ(label.anchor, "middle");
      const double half = vyr_tool::text_width(label.content, vyr_tool::kAxisFontSize) / 2;
      EXPECT_GE(label.x - half, previous_right) << label.content << " in " << first_axis.size();
      EXPECT_LE(label.x + half, vyr_tool::kPageWidth) << label.content;
      previous_right = label.x + half;
    }
  }
}

// drawn and not_drawn hold title beginnings that must, or must not, appear in the map.
struct SpanCase {
  const char* name;
  MapOptions options;
  const char* first_tick;
  const char* last_tick;
  std::vector<std::string> drawn, not_drawn;  // titles' beginnings
};

TEST(SvgMapGeometry, OptionsChooseTheSpanAndClipToIt) {
  // The trailing space makes tile0 match any of its boxes; tile1 matches its data box starting at
  // 0x60000.
  const std::string tile0 = "tile 0 segment 0 (flags 0x0) ";
  const std::string tile1 = "tile 1 segment 0 (flags 0x0) data: 0x60000";
  // Tile 1's segment ends at 0x62000 (0x60000 + 0x2000), the last tick of the default span and of
  // tile 1 alone; the explicit range keeps tile 0's data box and the weight at 0x4e000 but drops
  // everything of tile 1.
  const SpanCase cases[] = {
      {"the range the tiles use, rounded out", {}, "0x4c000", "0x62000", {tile0, tile1}, {}},
      {"the whole window", {.full = true}, "0x4c000", "0xe8000", {tile0, tile1}, {}},
      {"one tile to its own scale",
       {.tile = 1},
       "0x60000",
       "0x62000",
       {tile1, "debug region stack"},
       {tile0}},
      {"an explicit range clips",
       {.range = AddressRange{0x4c080, 0x4e800}},
       "0x4c080",
       "0x4e800",
       {tile0 + "data: 0x4c000\u20130x4c100, 256 bytes", "weight conv1.weight"},
       {tile1, "debug region stack"}},
  };
  for (const SpanCase& c : cases) {
    const auto elements = svg_elements(map_of(layout_package(), c.options));
    std::vector<SvgElement> ticks;
    std::copy_if(elements.begin(), elements.end(), std::back_inserter(ticks),
                 [](const SvgElement& e) { return e.in_axis && e.tag == "text"; });
    ASSERT_FALSE(ticks.empty()) << c.name;
    EXPECT_EQ(ticks.front().content, c.first_tick) << c.name;
    EXPECT_EQ(ticks.back().content, c.last_tick) << c.name;
    for (const std::string& title : c.drawn)
      EXPECT_TRUE(has_title_starting(elements, title)) << c.name << ": " << title;
    for (const std::string& title : c.not_drawn)
      EXPECT_FALSE(has_title_starting(elements, title)) << c.name << ": " << title;
  }
  // A box cut by the range's start begins at the plot's left edge, its title unchanged.
  const auto clipped =
      svg_elements(map_of(layout_package(), {.range = AddressRange{0x4c080, 0x4e800}}));
  const auto data = std::find_if(clipped.begin(), clipped.end(), [&](const SvgElement& e) {
    return e.content.starts_with(tile0 + "data");
  });
  ASSERT_NE(data, clipped.end());
  // The box runs from 0x4c000, before the range's start of 0x4c080, so it is clipped to
  // kLabelColumn, where the plot begins.
  EXPECT_DOUBLE_EQ(data->x, vyr_tool::kLabelColumn);
}

// `tiles` tiles of one 4 KiB segment each.
Application tiles_of_one_segment(std::uint32_t tiles) {
  // Each segment spans 0x1000 bytes, so each tile's usage total in the overview reads "4.0 KiB".
  Application app;
  for (std::uint32_t t = 0; t < tiles; ++t)
    app.tiles.push_back(
        {.physical_tile = t, .segments = {segment_at(kTileMemoryBase, 0x1000, 16)}});
  return app;
}

std::size_t count(const std::string& text, const std::string& part) {
  std::size_t n = 0;
  // The search resumes one character past each hit, so overlapping occurrences are counted too.
  for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
  return n;
}

TEST(SvgMapGeometry, ManyTilesMakeADenseOverviewWithUsageTotals) {
  const std::uint32_t threshold = vyr_tool::kOverviewAboveTiles;
  // At exactly the threshold each tile gets a detailed group; one more tile switches to one
  // overview row per tile, each with its 4.0 KiB total.
  for (const std::uint32_t tiles : {threshold, threshold + 1}) {
    const std::string svg = map_of(tiles_of_one_segment(tiles));
    const bool overview = tiles > threshold;
    EXPECT_EQ(count(svg, "<g class=\"tile\""), overview ? 0 : tiles) << tiles;
    EXPECT_EQ(count(svg, "<g class=\"overview-row\""), overview ? tiles : 0) << tiles;
    EXPECT_EQ(count(svg, ">4.0 KiB</text>"), overview ? tiles : 0) << tiles;
    if (overview) {
      EXPECT_NE(svg.find("<title>tile 64: 4096 bytes in 1 segment"), std::string::npos);
    }
  }
  // One tile of a large package is still drawn in detail.
  const std::string one = map_of(tiles_of_one_segment(threshold + 1), {.tile = 3});
  EXPECT_EQ(count(one, "<g class=\"tile\""), 1u);
}

// As the metadata-heavy benchmark workload: 1,472 tiles of 16 small segments and 20,000 bindings
// of eight 256-byte slices spread over them.
Application metadata_heavy_layout() {
  // 16 segments of 0x800 bytes each at 4 KiB steps per tile; binding b puts its eight slices on
  // tiles b to b + 7 modulo 1472, at 256-byte steps from the window's base.
  constexpr std::uint32_t kTiles = 1472;
  Application app;
  for (std::uint32_t t = 0; t < kTiles; ++t) {
    TileImage tile{.physical_tile = t, .entry_point = kTileMemoryBase};
    for (std::uint32_t s = 0; s < 16; ++s)
      tile.segments.push_back(segment_at(kTileMemoryBase + s * 0x1000, 0x800, 32));
    app.tiles.push_back(std::move(tile));
  }
  for (std::uint32_t b = 0; b < 20000; ++b) {
    std::vector<RegionSlice> slices;
    for (std::uint32_t i = 0; i < 8; ++i)
      slices.push_back({.tile = (b + i) % kTiles,
                        .tile_address = kTileMemoryBase + (i % 16) * 256,
                        .size = 256});
    // Bindings go to inputs, weights and outputs in turn: 6,667 inputs, 6,667 weights and 6,666
    // outputs.
    auto& list = b % 3 == 0 ? app.inputs : b % 3 == 1 ? app.weights : app.outputs;
    list.push_back(binding("tensor." + std::to_string(b), std::move(slices)));
  }
  return app;
}

TEST(SvgMapGeometry, MapOfThousandsOfTilesStaysUnderTwoMegabytes) {
  const std::string svg = map_of(metadata_heavy_layout());
  // 2u << 20 is 2 MiB.
  EXPECT_LE(svg.size(), 2u << 20);
  EXPECT_EQ(count(svg, "<g class=\"overview-row\""), 1472u);
  // The axis is repeated down the picture, not only at its top.
  EXPECT_GE(count(svg, "<g class=\"axis\">"), 1472u / 128);
  RecordProperty("svg_bytes", std::to_string(svg.size()));
}

}  // namespace
}  // namespace vyr_test
