/*
 * Checks how profile reports are read and written as framed Cap'n Proto messages. It covers round
 * trips through byte buffers and streams, and the raw data sections of the root, tile and sample
 * structs. It also covers which schema versions are accepted, how application packages are told
 * apart from reports, and that a write appends to the buffer. The step codec is tested on its own
 * and inside a report, so errors from the step decoder must reappear unchanged apart from a longer
 * field path. Nested damage must name its exact path and error kind.
 */
#include <functional>
#include <sstream>

#include "support/fixtures.hpp"
#include "support/log_capture.hpp"
#include "support/messages.hpp"

namespace vyr_test {
namespace {

namespace wire = profile_capnp;

TEST(ProfileCodec, ReportsRoundTripWithoutLogging) {
  // The capture lasts the whole test, so an empty event list means no read or write logged
  // anything.
  LogCapture capture;
  for (const ProfileReport& report : {reference_report(), ProfileReport{.clock_hz = 3},
                                      ProfileReport{.tiles = {TileProfile{}}}}) {
    const auto bytes = written(report);
    EXPECT_EQ(*ProfileReport::read(bytes), report);
    std::stringstream stream(std::string(bytes.begin(), bytes.end()));
    EXPECT_EQ(*ProfileReport::read(stream), report);
  }
  EXPECT_TRUE(capture.events().empty());
  // Writing is deterministic: the same report always yields the same bytes.
  EXPECT_EQ(written(reference_report()), written(reference_report()));
}

TEST(ProfileCodec, LayoutOfTheRootAndTiles) {
  const auto bytes = written(reference_report());
  kj::ArrayPtr<const capnp::word> words(reinterpret_cast<const capnp::word*>(bytes.data()),
                                        bytes.size() / sizeof(capnp::word));
  // The framed bytes are read directly as a flat message, so the raw struct sections can be
  // compared byte for byte.
  capnp::FlatArrayMessageReader message(words);
  const auto root = message.getRoot<capnp::AnyStruct>();
  const auto data = root.getDataSection();
  EXPECT_EQ(
      (std::vector<std::uint8_t>(data.begin(), data.end())),
      (std::vector<std::uint8_t>{5, 0, 0, 0, 0, 0, 0, 0, 0x00, 0x2f, 0x68, 0x59, 0, 0, 0, 0}));
  // The root has a single pointer, and the tile list is reached through it.
  EXPECT_EQ(root.getPointerSection().size(), 1u);
  const auto tile = first_element(root, 0);
  const auto tile_data = tile.getDataSection();
  EXPECT_EQ((std::vector<std::uint8_t>(tile_data.begin(), tile_data.end())),
            (std::vector<std::uint8_t>{17, 0, 0, 0, 0, 0, 0, 0}));
  const auto sample = first_element(tile, 0);
  EXPECT_EQ(sample.getDataSection().size(), 8u);
  EXPECT_EQ(sample.getPointerSection().size(), 1u);
}

// Builds a report with one tile and one sample spanning cycles 1..2 at clock 1000. Only the schema
// version varies.
std::vector<std::uint8_t> report_with_version(std::uint32_t version) {
  capnp::MallocMessageBuilder message;
  auto root = message.initRoot<wire::Profile>();
  root.setSchemaVersion(version);
  root.setClockHz(1000);
  auto sample = root.initTiles(1)[0].initSamples(1)[0];
  sample.setStartCycle(1);
  sample.setEndCycle(2);
  return frame(message);
}

TEST(ProfileCodec, AcceptsVersionsOneToFive) {
  const ProfileReport expected{
      .clock_hz = 1000,
      .tiles = {TileProfile{.samples = {CycleSample{.start_cycle = 1, .end_cycle = 2}}}}};
  // Versions 1 through 5 all read to the same record. Versions 0 and 6 are refused, and the
  // message names the refused number.
  for (std::uint32_t version = 1; version <= 5; ++version) {
    EXPECT_EQ(*ProfileReport::read(report_with_version(version)), expected) << version;
  }
  EXPECT_TRUE(fails_with(ProfileReport::read(report_with_version(0)),
                         "unsupported profile schema version 0"));
  EXPECT_TRUE(fails_with(ProfileReport::read(report_with_version(6)),
                         "unsupported profile schema version 6"));
}

TEST(ProfileCodec, ShortRootReadsClockAsZero) {
  capnp::MallocMessageBuilder message;
  // A root with one data word and no pointers holds only its first 8 bytes. Fields beyond that,
  // such as the clock, read as zero, which gives the default report.
  auto root = message.getRoot<capnp::AnyPointer>().initAsAnyStruct(1, 0);
  root.getDataSection()[0] = 5;
  const auto read = ProfileReport::read(frame(message));
  ASSERT_TRUE(succeeds(read));
  EXPECT_EQ(*read, ProfileReport{});
}

TEST(ProfileCodec, APackageIsNotReadAsAReport) {
  // Both roots start with a schema version the other reader accepts: a package without a compiler
  // version would otherwise read as an empty report, its memory size as the clock.
  capnp::MallocMessageBuilder message;
  // This package sets no compiler version, which is the case the comment above describes.
  auto root = message.initRoot<application_capnp::Application>();
  root.setSchemaVersion(5);
  root.setTileMemorySize(0x9c000);
  std::vector<std::uint8_t> package;
  ASSERT_TRUE(succeeds(reference_package().write(package)));
  for (const auto& bytes : {frame(message), package}) {
    EXPECT_TRUE(fails_with(ProfileReport::read(bytes),
                           "the message is an application package, not a profile report"));
  }
  EXPECT_EQ(message_kind(package), MessageKind::ApplicationPackage);
  // message_kind does not recognise this partial package, yet the report reader still refuses it
  // as a package.
  EXPECT_EQ(message_kind(frame(message)), MessageKind::Unknown) << "not a valid package";
  EXPECT_EQ(message_kind(written(reference_report())), MessageKind::ProfileReport);
}

TEST(ProfileCodec, AppendsAndReadsTheFirstMessage) {
  // The leading {9, 9} must stay untouched, because a write appends after existing bytes.
  std::vector<std::uint8_t> bytes = {9, 9};
  ASSERT_TRUE(succeeds(reference_report().write(bytes)));
  EXPECT_EQ(bytes[1], 9);
  bytes.push_back(1);
  ASSERT_TRUE(succeeds(ProfileReport{.clock_hz = 4}.write(bytes)));
  // Reading from offset 2 stops after the first report and ignores the stray byte and the second
  // message.
  EXPECT_EQ(*ProfileReport::read(std::span(bytes).subspan(2)), reference_report());
}

TEST(ProfileCodec, StepFailuresAreThoseOfTheStepDecoder) {
  capnp::MallocMessageBuilder message;
  auto root = message.initRoot<wire::Profile>();
  root.setSchemaVersion(5);
  auto step = root.initTiles(1)[0].initSamples(1)[0].initStep();
  // Kind 4 lies outside the enumerators, and the error carries the raw value.
  step.setKind(static_cast<wire::StepKind>(4));
  const auto read = ProfileReport::read(frame(message));
  ASSERT_TRUE(fails_as(read, ErrorKind::SchemaEnum));
  EXPECT_EQ(read.error().schema_enum_value(), 4);
  // The step decoder names the field within the step; the report reader, the way to the step.
  PackageError in_step = read_profile_step(step.asReader()).error();
  EXPECT_EQ(in_step.field_path(), "kind");
  // The report's error is the step error with its path replaced by the full way from the root.
  EXPECT_EQ(read.error(), std::move(in_step).with_field_path("tiles[0].samples[0].step.kind"));
  step.setKind(wire::StepKind::IDLE);
  // The kind is made valid again, so the only fault left is the kernel's invalid UTF-8.
  step.setKernel("\xc0\xaf");
  EXPECT_TRUE(fails_as(ProfileReport::read(frame(message)), ErrorKind::Utf8));
}

TEST(ProfileCodec, ReadErrorsNameTheirField) {
  using Tiles = capnp::List<wire::TileProfile>::Builder;
  const struct {
    const char* path;
    ErrorKind kind;
    std::function<void(Tiles)> damage;
  } cases[] = {
      {"tiles[1].samples[2].step.kernel", ErrorKind::Utf8,
       [](Tiles tiles) { tiles[1].initSamples(3)[2].initStep().setKernel("gemm\xff"); }},
      {"tiles[0].samples[0].step.metadata[1].value", ErrorKind::Utf8,
       [](Tiles tiles) {
         tiles[0].initSamples(1)[0].initStep().initMetadata(2)[1].setValue("\xc0\xaf");
       }},
      {"tiles[0].samples[1].step.exchange_activities[0].kind", ErrorKind::SchemaEnum,
       [](Tiles tiles) {
         auto step = tiles[0].initSamples(2)[1].initStep();
         step.initExchangeActivities(1)[0].setKind(static_cast<wire::ExchangeActivityKind>(3));
       }},
      {"tiles[1].samples", ErrorKind::Capnp,
       [](Tiles tiles) { field_pointer(tiles[1], "samples").initAsAnyStruct(1, 0); }},
      {"tiles[0].samples[0].step", ErrorKind::Capnp,
       [](Tiles tiles) {
         // The step pointer points to a list of integers where a struct is expected.
         field_pointer(tiles[0].initSamples(1)[0], "step").initAs<capnp::List<std::uint32_t>>(2);
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    capnp::MallocMessageBuilder message;
    auto root = message.initRoot<wire::Profile>();
    root.setSchemaVersion(5);
    // Two tiles are made, so tiles[1] exists for the cases that damage it.
    c.damage(root.initTiles(2));
    const auto read = ProfileReport::read(frame(message));
    ASSERT_TRUE(fails_as(read, c.kind));
    EXPECT_EQ(read.error().field_path(), c.path);
  }
}

TEST(ProfileCodec, SamplesSharingOneStepReadItOnceEach) {
  // 16 samples refer to one step whose kernel is 512 KiB: 8 MiB read from little more.
  constexpr unsigned kSamples = 16, kKernelBytes = 512 << 10;
  const auto bytes = shared_step_report(kSamples, kKernelBytes);
  // The whole message is smaller than one kernel plus 4 KiB, so the kernel is stored only once.
  ASSERT_LT(bytes.size(), kKernelBytes + (4u << 10));
  const auto read = ProfileReport::read(bytes);
  ASSERT_TRUE(succeeds(read));
  ASSERT_EQ(read->tiles.at(0).samples.size(), kSamples);
  for (const CycleSample& sample : read->tiles[0].samples)
    EXPECT_TRUE(sample.step.kernel == std::string(kKernelBytes, 'k'));
}

TEST(ProfileCodec, StepCodecRoundTripsOnItsOwn) {
  capnp::MallocMessageBuilder message;
  auto step = message.initRoot<wire::ProfileStep>();
  ASSERT_TRUE(succeeds(write_profile_step(reference_step(), step)));
  EXPECT_EQ(*read_profile_step(step.asReader()), reference_step());
}

TEST(ProfileCodec, StepCodecRefusesKindsOutsideTheirEnumerators) {
  struct Case {
    const char* name;
    std::uint16_t step_kind, activity_kind, refused_value;
  };
  // The second case has a valid step kind, so the refused value 3 comes from the exchange
  // activity.
  const Case cases[] = {{"step kind", 4, 0, 4},
                        {"exchange activity kind", 1, 3, 3},
                        {"largest step kind", 0xffff, 0, 0xffff}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ProfileStep unknown = reference_step();
    unknown.kind = static_cast<StepKind>(c.step_kind);
    unknown.exchange_activities = {
        {.kind = static_cast<ExchangeActivityKind>(c.activity_kind), .start_cycle = 1}};
    capnp::MallocMessageBuilder message;
    // Writing refuses kinds outside the enumerators just as reading does, and reports the raw
    // value.
    const auto written = write_profile_step(unknown, message.initRoot<wire::ProfileStep>());
    ASSERT_TRUE(fails_as(written, ErrorKind::SchemaEnum));
    EXPECT_EQ(written.error().schema_enum_value(), c.refused_value);
  }
}

}  // namespace
}  // namespace vyr_test
