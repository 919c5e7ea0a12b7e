/*
 * Tests reading application packages from a span or a stream: exact round trips, defaults for
 * fields an earlier writer or a shorter schema leaves out, the fixed header, framing failures
 * reported as message-layer errors, UTF-8 and enumeration checks that name the failing field, and
 * the order in which failures are found. It also covers the two log events, packages beyond the
 * message layer's default traversal limit, and one blob shared by several tiles. Most tests build
 * a Cap'n Proto message directly, damage one part of it, frame it, and expect read_package to fail
 * with a given ErrorKind, field path or message.
 */
#include <algorithm>
#include <functional>
#include <sstream>

#include "older.capnp.h"
#include "support/fixtures.hpp"
#include "support/log_capture.hpp"
#include "support/messages.hpp"
#include "support/reading.hpp"

namespace vyr_test {
namespace {

namespace wire = application_capnp;

TEST(Reader, ReferencePackageRoundTrips) {
  const Application app = reference_package();
  const auto read = read_package(written(app));
  ASSERT_TRUE(succeeds(read));
  EXPECT_EQ(*read, app);
  EXPECT_EQ(read->host_exchange.calls[0].invocations, 1u);
  EXPECT_EQ(read->debug_regions[0].physical_tile, 0xFFFFFFFFu);
}

// Two messages are written back to back, followed by one stray byte. A span read returns the first
// message, and a span starting at `first` returns the second. Each stream read leaves the position
// at the end of the message it read, so after two reads the stray byte comes next.
TEST(Reader, SpanAndStreamAgreeAndConsumeExactlyOneMessage) {
  std::vector<std::uint8_t> bytes = written(reference_package());
  const std::size_t first = bytes.size();
  Application second = minimal_package();
  second.compiler_version = "second";
  ASSERT_TRUE(succeeds(second.write(bytes)));
  bytes.push_back(0xEE);  // trailing garbage is never examined

  EXPECT_EQ(*read_package(bytes), reference_package());
  EXPECT_EQ(*read_package(std::span(bytes).subspan(first)), second);

  std::stringstream stream(std::string(bytes.begin(), bytes.end()));
  EXPECT_EQ(*Application::read(stream), reference_package());
  EXPECT_EQ(static_cast<std::size_t>(stream.tellg()), first);
  EXPECT_EQ(*Application::read(stream), second);
  EXPECT_EQ(stream.get(), 0xEE);
}

// Starting the span one byte into its buffer moves the message off the alignment the buffer gave
// it, and the read must still succeed.
TEST(Reader, UnalignedSpansAreCopiedNotRefused) {
  const auto bytes = written(reference_package());
  std::vector<std::uint8_t> shifted(bytes.size() + 1);
  std::copy(bytes.begin(), bytes.end(), shifted.begin() + 1);
  EXPECT_EQ(*read_package(std::span(shifted).subspan(1)), reference_package());
}

TEST(Reader, AbsentPointersReadAsDefaults) {
  // A fixed 568-byte message from an earlier writer; its absent pointers must read as empty texts,
  // empty lists and default steps.
  const auto bytes = earlier_writer_package();
  ASSERT_EQ(bytes.size(), 568u);
  const auto read = read_package(bytes);
  ASSERT_TRUE(succeeds(read));

  Application expected;
  expected.compiler_version = "";
  expected.tiles = {TileImage{.physical_tile = 0, .entry_point = 0x4c000}};
  ProfileStep first{.local_index = 0,
                    .phase = 7,
                    .epoch = 3,
                    .operation = "operation.4",
                    .kind = StepKind::Exchange,
                    .kernel = "multicast",
                    .metadata = {{"reason", "LayoutRearrangement"}},
                    .exchange_activities = {{.fanout = 3,
                                             .paired = true,
                                             .kind = ExchangeActivityKind::Send,
                                             .start_cycle = 2,
                                             .end_cycle = 8},
                                            {.fanout = 2,
                                             .paired = false,
                                             .kind = ExchangeActivityKind::Receive,
                                             .start_cycle = 4,
                                             .end_cycle = 10},
                                            {.fanout = 3,
                                             .paired = true,
                                             .kind = ExchangeActivityKind::PartnerBusy,
                                             .start_cycle = 1,
                                             .end_cycle = 12}},
                    .exchange_event_cycles = 13};
  expected.profile_tiles = {
      TileProfilePlan{.physical_tile = 0,
                      .steps = {first,
                                {.local_index = 1, .kind = StepKind::Compute},
                                {.local_index = 2, .kind = StepKind::Synchronization},
                                {.local_index = 3, .kind = StepKind::Idle}}}};
  EXPECT_EQ(*read, expected);

  // Written again, every field is present, and it still reads back equal.
  const auto rewritten = written(*read);
  EXPECT_GT(rewritten.size(), bytes.size());
  EXPECT_EQ(*read_package(rewritten), expected);
}

TEST(Reader, ShortStructsReadMissingFieldsAsDefaults) {
  capnp::MallocMessageBuilder message;
  auto root = message.initRoot<older_capnp::Application>();
  root.setSchemaVersion(5);
  root.setTarget("vyr21");
  root.setTileMemoryBase(0x4c000);
  root.setTileMemorySize(0x9c000);
  root.initTiles(1)[0].setPhysicalTile(2);
  auto exchange = root.initHostExchange();
  exchange.setStartupMark(9);
  exchange.initPages(1)[0].setSize(4096);
  auto call = exchange.initCalls(1)[0];
  call.setCommand(3);
  call.setName("old");
  auto steps = root.initProfileTiles(1)[0];
  steps.setPhysicalTile(2);
  steps.initSteps(2)[1].setLocalIndex(1);

  const auto read = read_package(frame(message));
  ASSERT_TRUE(succeeds(read));
  // The fields missing from the shorter structs take their defaults: page index 0, command_offset
  // 0, invocations 1, and default-constructed steps.
  EXPECT_EQ(read->tiles, (std::vector{TileImage{.physical_tile = 2}}));
  EXPECT_EQ(read->host_exchange.startup_mark, 9u);
  EXPECT_EQ(read->host_exchange.command_offset, 0u);
  EXPECT_EQ(read->host_exchange.pages, (std::vector{HostPage{.index = 0, .size = 4096}}));
  EXPECT_EQ(read->host_exchange.calls,
            (std::vector{HostCall{.name = "old", .command = 3, .invocations = 1}}));
  EXPECT_EQ(read->profile_tiles[0].steps,
            (std::vector{ProfileStep{}, ProfileStep{.local_index = 1}}));
  EXPECT_TRUE(read->debug_symbols.empty() && read->debug_regions.empty());
}

// The header must carry version 5, target "vyr21", base 0x4c000 and size 0x9c000 exactly. Each
// refused header changes one of these by the smallest step: a version one off, a target one
// character short, one character long or empty, or a bound one byte off.
TEST(Reader, HeaderMustMatchExactly) {
  struct Header {
    std::uint32_t version;
    std::string target;
    std::uint32_t base;
    std::uint32_t size;
  };
  const Header refused[] = {
      {4, "vyr21", 0x4c000, 0x9c000}, {6, "vyr21", 0x4c000, 0x9c000},
      {5, "vyr2", 0x4c000, 0x9c000},  {5, "vyr211", 0x4c000, 0x9c000},
      {5, "", 0x4c000, 0x9c000},      {5, "vyr21", 0x4bfff, 0x9c000},
      {5, "vyr21", 0x4c001, 0x9c000}, {5, "vyr21", 0x4c000, 0x9bfff},
      {5, "vyr21", 0x4c000, 0x9c001},
  };
  for (const Header& h : refused) {
    SCOPED_TRACE(h.version);
    SCOPED_TRACE(h.target);
    capnp::MallocMessageBuilder message;
    build_header(message.initRoot<wire::Application>(), h.version, h.target, h.base, h.size);
    EXPECT_TRUE(fails_with(read_package(frame(message)), "incompatible package header"));
  }
  capnp::MallocMessageBuilder accepted;
  // build_header with no further arguments writes the accepted values.
  build_header(accepted.initRoot<wire::Application>());
  EXPECT_TRUE(succeeds(read_package(frame(accepted))));
}

TEST(Reader, HeaderFieldsAreCheckedInOrder) {
  // The version is checked before the target is decoded: at version 5 the target fails as UTF-8
  // after 3 valid bytes, while at version 6 the same target gives only the header error.
  const std::string bad_target = "vyr\xff";
  capnp::MallocMessageBuilder version5;
  build_header(version5.initRoot<wire::Application>(), 5, bad_target, 0, 0);
  const auto utf8 = read_package(frame(version5));
  ASSERT_TRUE(fails_as(utf8, ErrorKind::Utf8));
  EXPECT_EQ(utf8.error().utf8_valid_up_to(), 3u);
  EXPECT_EQ(utf8.error().utf8_error_len(), std::optional<std::size_t>(1));

  capnp::MallocMessageBuilder version6;
  build_header(version6.initRoot<wire::Application>(), 6, bad_target);
  EXPECT_TRUE(fails_with(read_package(frame(version6)), "incompatible package header"));

  // A framed message whose root is null counts as an incompatible header, not as a framing
  // failure.
  const std::vector<std::uint8_t> null_root = {0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
  EXPECT_TRUE(fails_with(read_package(null_root), "incompatible package header"));
}

TEST(Reader, FramingFailuresAreCapnpErrors) {
  const auto bytes = written(minimal_package());
  // Empty input, two bytes, the first six bytes of a message, a message one byte short, and a
  // segment with no root pointer all fail in the message layer, both from a span and from a
  // stream.
  const std::vector<std::vector<std::uint8_t>> broken = {
      {},
      {0, 0},
      std::vector<std::uint8_t>(bytes.begin(), bytes.begin() + 6),
      std::vector<std::uint8_t>(bytes.begin(), bytes.end() - 1),
      {0, 0, 0, 0, 0, 0, 0, 0},  // a first segment without a root pointer
  };
  for (const auto& input : broken) {
    SCOPED_TRACE(input.size());
    EXPECT_TRUE(fails_as(read_package(input), ErrorKind::Capnp));
    std::stringstream stream(std::string(input.begin(), input.end()));
    EXPECT_TRUE(fails_as(Application::read(stream), ErrorKind::Capnp));
  }
}

TEST(Reader, ErrorsQuotingBytesOfTheMessageAreValidUtf8) {
  // The message layer quotes the byte that should end a text; here it is not UTF-8 on its own.
  Application app = minimal_package();
  app.compiler_version = "0.1.0";
  const auto bytes = written(app);
  const auto text = std::search(bytes.begin(), bytes.end(), app.compiler_version.begin(),
                                app.compiler_version.end());
  ASSERT_NE(text, bytes.end());
  // The five bytes of "0.1.0" are followed by the text's terminating byte, which each iteration
  // replaces.
  const auto terminator = static_cast<std::size_t>(text - bytes.begin()) + 5;
  for (const std::uint8_t byte : {0xff, 0xc3, 0x80}) {
    auto broken = bytes;
    broken[terminator] = byte;
    const auto read = read_package(broken);
    ASSERT_TRUE(fails_as(read, ErrorKind::Capnp));
    const std::string& message = read.error().message();
    // A raw 0xff, or a lone 0xc3 or 0x80, would make the message itself invalid UTF-8, so the byte
    // must appear only as a lowercase \x escape such as \xc3.
    EXPECT_EQ(message.find(static_cast<char>(byte)), std::string::npos) << message;
    const char digits[] = "0123456789abcdef";
    const std::string escaped = {'\\', 'x', digits[byte >> 4], digits[byte & 15]};
    EXPECT_NE(message.find(escaped), std::string::npos) << message;
  }
}

// Each text of the package, with its bytes replaced by invalid UTF-8 after writing, and the path
// the error names it by.
TEST(Reader, EveryTextIsCheckedForUtf8) {
  // The marker goes into one text at a time, and its replacement is the same eight bytes long, so
  // only that text's content changes: two valid bytes, then a cut sequence reported as valid_up_to
  // 2 with length 2.
  const std::string marker = "zzMARKzz";
  const struct {
    const char* path;
    std::function<void(Application&, const std::string&)> place;
  } placements[] = {
      {"compiler_version", [](Application& a, const std::string& m) { a.compiler_version = m; }},
      {"inputs[1].name",
       [](Application& a, const std::string& m) {
         a.inputs = {{.name = "first", .dtype = "u8"}, {.name = m, .dtype = "u8"}};
       }},
      {"outputs[0].dtype",
       [](Application& a, const std::string& m) {
         a.outputs.push_back({.name = "o", .dtype = m});
       }},
      {"host_exchange.calls[0].name",
       [](Application& a, const std::string& m) { a.host_exchange.calls[0].name = m; }},
      {"entry_points[0].name",
       [](Application& a, const std::string& m) { a.entry_points.push_back({.name = m}); }},
      {"debug_symbols[0].name",
       [](Application& a, const std::string& m) { a.debug_symbols[0].name = m; }},
      {"debug_regions[0].name",
       [](Application& a, const std::string& m) { a.debug_regions[0].name = m; }},
      {"profile_tiles[0].steps[0].operation",
       [](Application& a, const std::string& m) { a.profile_tiles[0].steps[0].operation = m; }},
      {"profile_tiles[0].steps[0].kernel",
       [](Application& a, const std::string& m) { a.profile_tiles[0].steps[0].kernel = m; }},
      {"profile_tiles[0].steps[0].metadata[0].name",
       [](Application& a, const std::string& m) {
         a.profile_tiles[0].steps[0].metadata[0].name = m;
       }},
      {"profile_tiles[0].steps[0].metadata[1].value",
       [](Application& a, const std::string& m) {
         a.profile_tiles[0].steps[0].metadata.push_back({"second", m});
       }},
  };
  for (const auto& placement : placements) {
    SCOPED_TRACE(placement.path);
    // Placements that assign to element 0 rely on the reference package already holding that call,
    // symbol, region, step or metadata entry.
    Application app = reference_package();
    placement.place(app, marker);
    auto bytes = written(app);
    patch(bytes, marker, "zz\xe2\x82zzzz");  // a three-byte sequence cut after two bytes
    const auto read = read_package(bytes);
    ASSERT_TRUE(fails_as(read, ErrorKind::Utf8));
    EXPECT_EQ(read.error().utf8_valid_up_to(), 2u);
    EXPECT_EQ(read.error().utf8_error_len(), std::optional<std::size_t>(2));
    EXPECT_EQ(read.error().field_path(), placement.path);
    // The rendered error is the field path, a colon, and the UTF-8 message.
    EXPECT_EQ(read.error().to_string(),
              std::string(placement.path) + ": invalid utf-8 sequence of 2 bytes from index 2");
  }
}

// Damage at each depth of the message, by kind of field; each error names the field it was found
// in, and keeps its own words.
TEST(Reader, ReadErrorsNameTheirField) {
  using Root = wire::Application::Builder;
  // Makes the pointer a one-word struct, so reading that field as a list or a text finds the wrong
  // kind of pointer.
  const auto not_a_list = [](capnp::AnyPointer::Builder pointer) { pointer.initAsAnyStruct(1, 0); };
  const struct {
    const char* path;
    ErrorKind kind;
    const char* message;  // nullptr: the message layer's own words
    std::function<void(Root)> damage;
  } cases[] = {
      {"target", ErrorKind::Utf8, "invalid utf-8 sequence of 1 bytes from index 3",
       [](Root root) { root.setTarget("vyr\xff"); }},
      {"tiles[1].segments[0].data", ErrorKind::Capnp, nullptr,
       [&](Root root) {
         auto tiles = root.initTiles(2);
         not_a_list(field_pointer(tiles[1].initSegments(1)[0], "data"));
       }},
      {"tiles[0].segments", ErrorKind::Capnp, "struct list is not in the composite encoding",
       [](Root root) {
         // This case reaches tiles[0] through getTiles(), so the header written by build_header
         // must already hold a tile.
         field_pointer(root.getTiles()[0], "segments").initAs<capnp::List<std::uint8_t>>(4);
       }},
      {"outputs[1].shape", ErrorKind::Capnp, nullptr,
       [&](Root root) { not_a_list(field_pointer(root.initOutputs(2)[1], "shape")); }},
      {"host_exchange", ErrorKind::Capnp, nullptr,
       [](Root root) {
         field_pointer(root, "hostExchange").initAs<capnp::List<std::uint32_t>>(1);
       }},
      {"host_exchange.calls[0].output_batch_ends", ErrorKind::Capnp, nullptr,
       [&](Root root) {
         auto call = root.initHostExchange().initCalls(1)[0];
         not_a_list(field_pointer(call, "outputBatchEnds"));
       }},
      {"entry_points[0].name", ErrorKind::Capnp, nullptr,
       [&](Root root) { not_a_list(field_pointer(root.initEntryPoints(1)[0], "name")); }},
      {"profile_tiles[0].steps[1].kind", ErrorKind::SchemaEnum,
       "enumeration value 4 is not in the schema",
       [](Root root) {
         root.initProfileTiles(1)[0].initSteps(2)[1].setKind(
             static_cast<profile_capnp::StepKind>(4));
       }},
      {"profile_tiles[1].steps[0].exchange_activities[2].kind", ErrorKind::SchemaEnum,
       "enumeration value 3 is not in the schema",
       [](Root root) {
         auto step = root.initProfileTiles(2)[1].initSteps(1)[0];
         step.initExchangeActivities(3)[2].setKind(
             static_cast<profile_capnp::ExchangeActivityKind>(3));
       }},
      {"profile_tiles[0].steps", ErrorKind::Capnp, nullptr,
       [&](Root root) { not_a_list(field_pointer(root.initProfileTiles(1)[0], "steps")); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    capnp::MallocMessageBuilder message;
    build_header(message.initRoot<wire::Application>());
    c.damage(message.getRoot<wire::Application>());
    const auto read = read_package(frame(message));
    ASSERT_TRUE(fails_as(read, c.kind));
    EXPECT_EQ(read.error().field_path(), c.path);
    // Where the message layer's own words are expected, only the kind and the path are compared;
    // otherwise the message must match and to_string must begin with the path followed by ": ".
    if (c.message != nullptr) {
      EXPECT_EQ(read.error().message(), c.message);
      EXPECT_EQ(read.error().to_string().rfind(std::string(c.path) + ": ", 0), 0u);
    }
  }
}

TEST(Reader, FirstFailureInConversionOrderWins) {
  {  // operation is decoded before kind
    capnp::MallocMessageBuilder message;
    auto root = message.initRoot<wire::Application>();
    build_header(root);
    auto step = root.initProfileTiles(1)[0].initSteps(1)[0];
    step.setOperation("zz\xff");
    step.setKind(static_cast<profile_capnp::StepKind>(9));
    EXPECT_TRUE(fails_as(read_package(frame(message)), ErrorKind::Utf8));
  }
  {  // profile plans are converted before debug symbols
    capnp::MallocMessageBuilder message;
    auto root = message.initRoot<wire::Application>();
    build_header(root);
    root.initProfileTiles(1)[0].initSteps(1)[0].setKind(static_cast<profile_capnp::StepKind>(9));
    root.initDebugSymbols(1)[0].setName("zz\xff");
    EXPECT_TRUE(fails_as(read_package(frame(message)), ErrorKind::SchemaEnum));
  }
  {  // inputs are converted before profile plans; kind before kernel
    capnp::MallocMessageBuilder message;
    auto root = message.initRoot<wire::Application>();
    build_header(root);
    root.initInputs(1)[0].setName("zz\xff");
    auto step = root.initProfileTiles(1)[0].initSteps(1)[0];
    step.setKind(static_cast<profile_capnp::StepKind>(9));
    EXPECT_TRUE(fails_as(read_package(frame(message)), ErrorKind::Utf8));
    // An empty inputs list removes the input fault; when the same message is framed again, the
    // step's kind of 9 and the kernel's bad byte decide the result, and kind is decoded first.
    root.initInputs(0);
    step.setKernel("zz\xff");
    EXPECT_TRUE(fails_as(read_package(frame(message)), ErrorKind::SchemaEnum));
  }
  {  // every plan is decoded before any plan's numbering is checked
    capnp::MallocMessageBuilder message;
    auto root = message.initRoot<wire::Application>();
    build_header(root);
    auto plans = root.initProfileTiles(2);
    // Plan 0 numbers its steps 0 and 5; that error surfaces only once plan 1's UTF-8 fault is
    // removed by giving plan 1 no steps.
    plans[0].initSteps(2)[1].setLocalIndex(5);
    plans[1].initSteps(1)[0].setOperation("zz\xff");
    EXPECT_TRUE(fails_as(read_package(frame(message)), ErrorKind::Utf8));
    plans[1].initSteps(0);
    const auto read = read_package(frame(message));
    ASSERT_TRUE(fails_as(read, ErrorKind::Invalid));
    EXPECT_EQ(read.error().message(), "invalid tile profile plan");
  }
}

// Both readers log alike; each log test runs on both.
using Reader = std::function<Result<void>(std::span<const std::uint8_t>)>;
// Each entry reduces a reader's result to success or its error, so the same checks apply to a full
// Application read and to a PackageView.
const std::vector<std::pair<const char*, Reader>> kReaders = {
    {"records", [](auto bytes) { return outcome(Application::read(bytes)); }},
    {"view", [](auto bytes) { return outcome(PackageView::read(bytes)); }},
};

// A package with an empty tiles list frames and decodes but fails validation, and only the first
// of the two info events is logged.
TEST(Reader, InconsistentPackagesFailValidationWithoutTheReadEvent) {
  capnp::MallocMessageBuilder message;
  auto root = message.initRoot<wire::Application>();
  build_header(root);
  root.initTiles(0);
  const auto bytes = frame(message);
  for (const auto& [name, reader] : kReaders) {
    LogCapture capture;
    EXPECT_TRUE(fails_with(reader(bytes), "application has no tiles")) << name;
    EXPECT_EQ(capture.messages(), std::vector<std::string>{"reading application package"}) << name;
  }
}

TEST(Reader, EmitsTwoInfoEvents) {
  Application app = reference_package();
  app.compiler_version = "vyrc 2.1";
  const auto bytes = written(app);
  for (const auto& [name, reader] : kReaders) {
    SCOPED_TRACE(name);
    LogCapture capture;
    ASSERT_TRUE(succeeds(reader(bytes)));
    const auto events = capture.events();
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[0].message, "reading application package");
    EXPECT_TRUE(events[0].fields.empty());
    EXPECT_EQ(events[1].message, "application package read");
    // The second event carries the tile count and the compiler version as typed fields.
    EXPECT_EQ(std::get<std::uint64_t>(events[1].fields.at("tiles")), 1u);
    EXPECT_EQ(std::get<std::string>(events[1].fields.at("compiler")), "vyrc 2.1");
  }
}

TEST(Reader, PackagesBeyondTheDefaultTraversalLimitReadInFull) {
  // 120 full tiles: about 73 MiB, above the message layer's default limit of 64 MiB.
  Application app;
  for (std::uint32_t tile = 0; tile < 120; ++tile) {
    std::vector<std::uint8_t> data(kTileMemorySize, static_cast<std::uint8_t>(tile));
    app.tiles.push_back(
        TileImage{.physical_tile = tile,
                  .segments = {Segment{
                      .address = kTileMemoryBase, .memory_size = kTileMemorySize, .data = data}}});
  }
  const auto bytes = written(app);
  ASSERT_GT(bytes.size(), std::size_t{64} << 20);
  const auto read = read_package(bytes);
  ASSERT_TRUE(succeeds(read));
  // EXPECT_TRUE rather than EXPECT_EQ keeps a failure from printing both packages' tens of
  // megabytes.
  EXPECT_TRUE(*read == app);
  // The stream reader must read past the default limit as well.
  std::stringstream stream(std::string(bytes.begin(), bytes.end()));
  const auto streamed = Application::read(stream);
  ASSERT_TRUE(succeeds(streamed));
  EXPECT_TRUE(*streamed == app);
}

TEST(Reader, TilesSharingOneBlobReadItOnceEach) {
  // As a writer that stores equal data once makes it: 16 tiles refer to one 512 KiB blob, 8 MiB
  // read from a message of little more than the blob.
  constexpr unsigned kTiles = 16, kBlobBytes = 512 << 10;
  const auto bytes = shared_blob_package(kTiles, kBlobBytes);
  // The message is less than 4 KiB larger than one blob, so it cannot hold 16 copies.
  ASSERT_LT(bytes.size(), kBlobBytes + (4u << 10));
  const auto read = read_package(bytes);
  ASSERT_TRUE(succeeds(read));
  ASSERT_EQ(read->tiles.size(), kTiles);
  std::vector<std::uint8_t> blob(kBlobBytes);
  // Byte k of the blob holds k % 251, and every tile's segment must read back as that full
  // pattern.
  for (unsigned k = 0; k < kBlobBytes; ++k) blob[k] = static_cast<std::uint8_t>(k % 251);
  for (const TileImage& tile : read->tiles) {
    ASSERT_EQ(tile.segments.size(), 1u);
    EXPECT_TRUE(tile.segments[0].data == blob) << "tile " << tile.physical_tile;
  }
  // A view refers to the one blob from every tile.
  const auto view = PackageView::read(bytes);
  ASSERT_TRUE(succeeds(view));
  // Each tile read as records owns a full vector, while a view's first and last tiles point at the
  // same data.
  EXPECT_EQ(view->tiles().back().segments[0].data.data(), view->tiles()[0].segments[0].data.data());
}

}  // namespace
}  // namespace vyr_test
