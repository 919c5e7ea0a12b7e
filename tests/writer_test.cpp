/*
 * Tests Application::write: the leading words of its output, byte-for-byte repeatability,
 * appending after existing bytes, and refusing invalid packages or reports without touching the
 * buffer. Further tests cover the two log events a write emits, the limit on text length, and how
 * many segments a large package produces. Round trips go through read_package and compare with the
 * record that was written.
 */
#include "support/fixtures.hpp"
#include "support/log_capture.hpp"
#include "support/reading.hpp"

namespace vyr_test {
namespace {

TEST(Writer, MinimalPackageIsOneSegmentAndReadsBack) {
  std::vector<std::uint8_t> buffer;
  ASSERT_TRUE(succeeds(minimal_package().write(buffer)));
  ASSERT_GE(buffer.size(), 8u);
  // The first word holds the segment count minus one, as segment_count below reads it, so a single
  // segment gives zeros.
  EXPECT_EQ((std::vector<std::uint8_t>(buffer.begin(), buffer.begin() + 4)),
            (std::vector<std::uint8_t>{0, 0, 0, 0}));
  // Bytes 4..7 are a little-endian word count, and the buffer is exactly the 8-byte header plus
  // that many 8-byte words.
  const std::uint32_t words = buffer[4] | buffer[5] << 8 | buffer[6] << 16 | buffer[7] << 24;
  EXPECT_EQ(buffer.size(), 8u + words * 8u);
  EXPECT_EQ(*read_package(buffer), minimal_package());
}

TEST(Writer, EqualRecordsGiveIdenticalBytes) {
  std::vector<std::uint8_t> first, second;
  ASSERT_TRUE(succeeds(reference_package().write(first)));
  ASSERT_TRUE(succeeds(reference_package().write(second)));
  EXPECT_EQ(first, second);
}

TEST(Writer, AppendsAfterExistingBytes) {
  std::vector<std::uint8_t> buffer = {0xAA, 0xBB, 0xCC};
  ASSERT_TRUE(succeeds(reference_package().write(buffer)));
  EXPECT_EQ(buffer[0], 0xAA);
  EXPECT_EQ(buffer[2], 0xCC);
  // The package starts at offset 3, after the three existing bytes.
  const auto read = read_package(std::span(buffer).subspan(3));
  ASSERT_TRUE(succeeds(read));
  EXPECT_EQ(*read, reference_package());
}

TEST(Writer, RefusesInvalidPackagesWithoutTouchingTheBuffer) {
  LogCapture capture;
  std::vector<std::uint8_t> buffer = {1, 2, 3};
  EXPECT_TRUE(fails_with(Application{}.write(buffer), "application has no tiles"));
  Application twice = minimal_package();
  twice.tiles[0].segments.push_back(twice.tiles[0].segments[0]);
  EXPECT_TRUE(fails_with(twice.write(buffer),
                         "overlapping segments on tile 0: 0x4c000..0x4c008 and 0x4c000..0x4c008"));
  // Neither refused write appended anything.
  EXPECT_EQ(buffer, (std::vector<std::uint8_t>{1, 2, 3}));
  // A refused write logs no event, unlike the successful write below, which logs two.
  EXPECT_TRUE(capture.events().empty());
}

TEST(Writer, RefusesKindsNoReaderAcceptsWithoutTouchingTheBuffer) {
  std::vector<std::uint8_t> buffer = {1, 2, 3};
  Application app = reference_package();
  app.profile_tiles[0].steps[0].kind = static_cast<StepKind>(9);
  EXPECT_TRUE(fails_with(app.write(buffer), "tile 0 step 0 has unknown step kind 9"));
  ProfileReport report = reference_report();
  // The report writer refuses an unknown exchange activity kind just as the package writer refuses
  // a step kind; the message names the sample's physical tile, 17.
  report.tiles[0].samples[2].step.exchange_activities = {
      {.kind = static_cast<ExchangeActivityKind>(200)}};
  EXPECT_TRUE(
      fails_with(report.write(buffer), "tile 17 step 2 has unknown exchange activity kind 200"));
  EXPECT_EQ(buffer, (std::vector<std::uint8_t>{1, 2, 3}));
}

TEST(Writer, EmitsTwoInfoEvents) {
  LogCapture capture;
  std::vector<std::uint8_t> buffer;
  ASSERT_TRUE(succeeds(reference_package().write(buffer)));
  const auto events = capture.events();
  ASSERT_EQ(events.size(), 2u);
  EXPECT_EQ(events[0].message, "writing application package");
  EXPECT_EQ(events[0].level, LogLevel::Info);
  EXPECT_EQ(events[0].target, "vyr_package");
  EXPECT_EQ(std::get<std::uint64_t>(events[0].fields.at("tiles")), 1u);
  EXPECT_EQ(events[1].message, "application package written");
  EXPECT_TRUE(events[1].fields.empty());
}

TEST(Writer, RefusesTextsBeyondTheFormatLimit) {
  Application app = minimal_package();
  // A compiler version of 2^29 characters is over the limit, and the buffer keeps its single byte.
  app.compiler_version.assign(std::size_t{1} << 29, 'x');
  std::vector<std::uint8_t> buffer = {7};
  const auto written = app.write(buffer);
  ASSERT_TRUE(fails_as(written, ErrorKind::Invalid));
  EXPECT_NE(written.error().message().find("compiler version holds 536870913 elements"),
            std::string::npos)
      << written.error();
  EXPECT_EQ(buffer, std::vector<std::uint8_t>{7});
}

}  // namespace
}  // namespace vyr_test

namespace vyr_test {
namespace {

std::uint32_t segment_count(const std::vector<std::uint8_t>& bytes) {
  // Reads bytes 0..3 as a little-endian word and adds one, because the segment count is stored
  // minus one.
  return (bytes[0] | bytes[1] << 8 | bytes[2] << 16 | bytes[3] << 24) + 1u;
}

// Many tiles with large segment data: some of it odd-sized, so written through the builder, and
// more large blobs than the message may have segments.
TEST(Writer, LargeSegmentDataStaysWithinTheSegmentLimitAndReadsBack) {
  Application app;
  for (std::uint32_t tile = 0; tile < 600; ++tile) {
    // Tiles divisible by 5 get 8193 bytes, which is not a whole number of 8-byte words; the others
    // get 8192, 8200 or 8208. For tile 7: 7 % 5 = 2 and 7 % 3 = 1, so 8200.
    const std::size_t size = tile % 5 == 0 ? 8193 : 8192 + 8 * (tile % 3);
    app.tiles.push_back(
        TileImage{.physical_tile = tile,
                  .segments = {Segment{
                      .address = kTileMemoryBase,
                      .memory_size = 9000,
                      .data = std::vector<std::uint8_t>(size, static_cast<std::uint8_t>(tile))}}});
  }
  std::vector<std::uint8_t> first, second;
  ASSERT_TRUE(succeeds(app.write(first)));
  ASSERT_TRUE(succeeds(app.write(second)));
  EXPECT_EQ(first, second);
  // The data of 600 tiles must fit in at most 511 segments, yet more than 300 segments must be
  // present.
  EXPECT_LE(segment_count(first), 511u);
  EXPECT_GT(segment_count(first), 300u) << "large whole-word blobs are referenced, not copied";
  const auto read = read_package(first);
  ASSERT_TRUE(succeeds(read));
  EXPECT_TRUE(*read == app);
}

}  // namespace
}  // namespace vyr_test
