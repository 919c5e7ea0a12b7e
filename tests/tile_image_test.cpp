/*
 * Checks how a tile's byte image is rebuilt from its segments: each segment is placed at its
 * offset from the lowest segment address, bytes not covered are zero, and the image ends at the
 * highest segment end. Reconstruction logs one trace event, while each refusal returns an error
 * and logs nothing. tile_geometry is checked to agree with tile_image on every outcome, including
 * the errors.
 */
#include "support/fixtures.hpp"
#include "support/log_capture.hpp"
#include "support/reading.hpp"

namespace vyr_test {
namespace {

// Replaces only tile 0's segments of the minimal package, so each test controls that tile's layout
// exactly.
Application with_segments(std::vector<Segment> segments) {
  Application app = minimal_package();
  app.tiles[0].segments = std::move(segments);
  return app;
}

TEST(TileImage, MinimalPackageBeforeAndAfterARoundTrip) {
  // Eight bytes in all, as image_bytes reports: four data bytes, then zeros up to the segment's
  // memory size.
  const std::vector<std::uint8_t> expected = {1, 2, 3, 4, 0, 0, 0, 0};
  LogCapture capture;
  EXPECT_EQ(*minimal_package().tile_image(0), expected);
  const auto events = capture.events();
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].level, LogLevel::Trace);
  EXPECT_EQ(events[0].message, "reconstructing tile image");
  EXPECT_EQ(std::get<std::uint64_t>(events[0].fields.at("physical_tile")), 0u);
  EXPECT_EQ(std::get<std::string>(events[0].fields.at("load_base")), "0x4c000");
  EXPECT_EQ(std::get<std::uint64_t>(events[0].fields.at("image_bytes")), 8u);

  // A package written to bytes and read back must rebuild the same image.
  std::vector<std::uint8_t> bytes;
  ASSERT_TRUE(succeeds(reference_package().write(bytes)));
  EXPECT_EQ(*read_package(bytes)->tile_image(0), expected);
}

TEST(TileImage, SegmentsLandRelativeToTheLowestAddressWhateverTheirOrder) {
  // The flags differ on purpose: they have no effect on placement.
  const Segment high{.address = 0x4c000 + 16, .memory_size = 4, .data = {9}, .flags = 0};
  const Segment low{.address = 0x4c000, .memory_size = 8, .data = {1, 2}, .flags = 0xffffffff};
  // The span runs from 0x4c000 to the high segment's end at 0x4c014, 20 bytes, so the 9 lands at
  // offset 16.
  const std::vector<std::uint8_t> expected = {1, 2, 0, 0, 0, 0, 0, 0, 0, 0,
                                              0, 0, 0, 0, 0, 0, 9, 0, 0, 0};
  EXPECT_EQ(*with_segments({high, low}).tile_image(0), expected);
  EXPECT_EQ(*with_segments({low, high}).tile_image(0), expected);
}

TEST(TileImage, EmptySegmentsMoveTheBase) {
  // A segment of memory size zero still counts for the load base, so the image starts at 0x4c000
  // and runs 0x104 bytes.
  const auto image = with_segments({Segment{.address = 0x4c000, .memory_size = 0},
                                    Segment{.address = 0x4c100, .memory_size = 4, .data = {7}}})
                         .tile_image(0);
  ASSERT_TRUE(succeeds(image));
  std::vector<std::uint8_t> expected(0x104);
  expected[0x100] = 7;
  EXPECT_EQ(*image, expected);
  // Empty segments alone give an empty image, not an error.
  EXPECT_TRUE(with_segments({Segment{.address = 0x4c010}, Segment{.address = 0x4c010}})
                  .tile_image(0)
                  ->empty());
}

TEST(TileImage, LaterOverlappingSegmentsOverwriteEarlierOnes) {
  const auto image =
      with_segments({Segment{.address = 0x4c000, .memory_size = 4, .data = {1, 1, 1, 1}},
                     Segment{.address = 0x4c002, .memory_size = 2, .data = {2}}})
          .tile_image(0);
  // The second segment writes only its one data byte. The zeros for the rest of its memory size do
  // not clear the earlier 1 at offset 3.
  EXPECT_EQ(*image, (std::vector<std::uint8_t>{1, 1, 2, 1}));
}

TEST(TileImage, RefusesMissingTilesAndUnplaceableSegments) {
  LogCapture capture;
  EXPECT_TRUE(fails_with(minimal_package().tile_image(5), "unknown tile 5"));
  EXPECT_TRUE(fails_with(with_segments({}).tile_image(0), "tile has no loadable segments"));
  EXPECT_TRUE(capture.events().empty());
  // Never validated: these would otherwise write outside the image.
  EXPECT_TRUE(fails_with(
      with_segments({Segment{.address = 0xffffff00, .memory_size = 0x100}}).tile_image(0),
      "segment address overflow"));
  EXPECT_TRUE(fails_with(
      with_segments({Segment{.address = 0x4c000, .memory_size = 2, .data = {1, 2, 3}}})
          .tile_image(0),
      "invalid segment on tile 0: address=0x4c000 end=0x4c002 memory_size=2 data_size=3"));
}

TEST(TileImage, GeometryDescribesTheImageWithoutBuildingIt) {
  const Application cases[] = {
      with_segments({Segment{.address = 0x4c010, .memory_size = 4, .data = {9}},
                     Segment{.address = 0x4c008, .memory_size = 2}}),
      with_segments({Segment{.address = 0x4c000, .memory_size = 0}}), with_segments({}),
      with_segments({Segment{.address = 0xffffff00, .memory_size = 0x100}}),
      with_segments({Segment{.address = 0x4c000, .memory_size = 2, .data = {1, 2, 3}}})};
  for (const Application& app : cases) {
    const auto image = app.tile_image(0);
    const auto geometry = app.tile_geometry(0);
    ASSERT_EQ(geometry.has_value(), image.has_value()) << app;
    if (!image) {
      EXPECT_EQ(geometry.error(), image.error());
      continue;
    }
    EXPECT_EQ(geometry->image_size, image->size()) << app;
  }
  // The load base is the lowest address, even though that segment is listed second.
  EXPECT_EQ(cases[0].tile_geometry(0)->load_base, 0x4c008u);
  EXPECT_TRUE(fails_with(cases[0].tile_geometry(3), "unknown tile 3"));
}

TEST(TileImage, TheFirstTileOfANumberIsUsed) {
  Application app = minimal_package();
  // Two entries share tile number 0; the copy's changed data must not appear in the image.
  app.tiles.push_back(app.tiles[0]);
  app.tiles[1].segments[0].data = {9};
  EXPECT_EQ(*app.tile_image(0), (std::vector<std::uint8_t>{1, 2, 3, 4, 0, 0, 0, 0}));
}

}  // namespace
}  // namespace vyr_test
