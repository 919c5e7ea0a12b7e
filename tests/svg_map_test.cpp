// The memory map's size for arbitrary packages: a bounded number of bytes per byte of package,
// whatever the package's tiles, slices, regions and names, so that `map` cannot be made to
// write far more than it reads.

#include "svg_map.hpp"

#include <random>

#include "support/fixtures.hpp"

namespace vyr_test {
namespace {

// What the README promises: the picture's fixed parts (style, axis, legend) plus at most this
// many bytes per byte of package.
constexpr std::size_t kBytesPerPackageByte = 64;
constexpr std::size_t kFixedBytes = 16 << 10;

// A name of up to `longest` characters drawn from ASCII, controls, U+FFFE/U+FFFF and others.
std::string random_name(std::mt19937& random, std::size_t longest) {
  static const char* const kPieces[] = {"a",
                                        "Z",
                                        "<",
                                        "&",
                                        "\"",
                                        "\x01",
                                        "\t",
                                        "\xef\xbf\xbe",
                                        "\xef\xbf\xbf",
                                        "\xc3\xa9",
                                        "\xf0\x9f\x98\x80",
                                        " "};
  std::string name;
  const std::size_t length = std::uniform_int_distribution<std::size_t>(0, longest)(random);
  for (std::size_t i = 0; i < length; ++i) name += kPieces[random() % std::size(kPieces)];
  return name;
}

// A valid package of random shape: tiles with a segment each, outputs sliced over random tiles,
// debug regions on random tiles or on none.
Application random_package(std::mt19937& random) {
  const auto below = [&](std::uint32_t n) { return static_cast<std::uint32_t>(random() % n); };
  Application app;
  const std::uint32_t tiles = 1 + below(300);
  std::uint32_t number = below(5);
  for (std::uint32_t t = 0; t < tiles; ++t, number += 1 + below(3)) {
    app.tiles.push_back({.physical_tile = number,
                         .entry_point = kTileMemoryBase + 4 * below(1000),
                         .segments = {{.address = kTileMemoryBase + 64 * below(1000),
                                       .memory_size = 64,
                                       .data = std::vector<std::uint8_t>(below(64))}}});
  }
  const auto some_tile = [&] { return app.tiles[below(tiles)].physical_tile; };
  const std::uint32_t outputs = below(8);
  for (std::uint32_t o = 0; o < outputs; ++o) {
    Binding binding{.name = random_name(random, 400) + std::to_string(o),
                    .dtype = "u8",
                    .shape = std::vector<std::uint32_t>(below(200), 1)};
    const std::uint32_t slices = below(300);
    for (std::uint32_t s = 0; s < slices; ++s) {
      binding.slices.push_back({.tile = some_tile(),
                                .tile_address = kTileMemoryBase + 8 * below(10000),
                                .file_offset = 8 * s,
                                .size = 8});
    }
    binding.shape.push_back(8 * slices);
    app.outputs.push_back(std::move(binding));
  }
  const std::uint32_t regions = below(600);
  for (std::uint32_t r = 0; r < regions; ++r) {
    app.debug_regions.push_back({.physical_tile = below(2) == 0 ? 0xffffffffu : some_tile(),
                                 .address = kTileMemoryBase + 16 * below(1000),
                                 .size = below(4096),
                                 .name = random_name(random, 300)});
  }
  return app;
}

TEST(SvgMap, SizeIsBoundedByThePackagesForAnyShape) {
  std::mt19937 random(21);
  int drawn = 0;
  double largest_ratio = 0;
  for (int round = 0; round < 120; ++round) {
    std::vector<std::uint8_t> bytes;
    if (!random_package(random).write(bytes)) continue;  // a rule broken by chance
    const auto view = PackageView::read(bytes);
    ASSERT_TRUE(succeeds(view));
    for (const std::optional<std::uint32_t> only :
         {std::optional<std::uint32_t>(), std::optional(view->tiles()[0].physical_tile)}) {
      const std::string svg = vyr_tool::memory_map_svg(*view, {.tile = only});
      EXPECT_LE(svg.size(), kBytesPerPackageByte * bytes.size() + kFixedBytes) << round;
      largest_ratio = std::max(largest_ratio,
                               static_cast<double>(svg.size()) / static_cast<double>(bytes.size()));
    }
    ++drawn;
  }
  EXPECT_GE(drawn, 40);  // most random packages break no rule
  RecordProperty("largest_bytes_per_package_byte", std::to_string(largest_ratio));
}

}  // namespace
}  // namespace vyr_test
