// Messages built to exhaust a reader: they must fail quickly, as Capnp errors, in little memory.

#include <sys/resource.h>

#include <cstring>
#include <fstream>
#include <sstream>

#include "support/fixtures.hpp"
#include "support/messages.hpp"
#include "support/numbered_tiles.hpp"
#include "support/reading.hpp"
#include "support/sanitizers.hpp"

namespace vyr_test {
namespace {

namespace wire = application_capnp;

constexpr long kMemoryAllowance = 64l << 20;

// Readers may traverse the larger of twice a message's size and 64 MiB; records built from data
// that a message shares are copied once for every reference, up to that much before the read fails.
constexpr long kTraversalFloorBytes = 64l << 20;

TEST(HostileInput, AliasingMessagesAreRefusedInLittleMemory) {
  // 10,000 tiles sharing one 300 KiB blob, or 4,000 samples one step of a 64 KiB kernel: under
  // 1 MiB that would expand to about 3 GiB, or 256 MiB.
  const struct {
    const char* noun;
    std::vector<std::uint8_t> bytes;
    std::function<Result<void>(std::span<const std::uint8_t>)> read;
  } cases[] = {
      {"package", shared_blob_package(10000, 300 << 10),
       [](auto bytes) { return outcome(read_package(bytes)); }},
      {"report", shared_step_report(4000, 64 << 10),
       [](auto bytes) { return outcome(ProfileReport::read(bytes)); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.noun);
    ASSERT_LT(c.bytes.size(), 1u << 20);
    const long growth = peak_memory_growth([&] {
      if (!fails_as(c.read(c.bytes), ErrorKind::Capnp)) _exit(3);
    });
    ASSERT_GE(growth, 0) << "the read did not fail with a Capnp error";
    EXPECT_LT(growth, kTraversalFloorBytes + kMemoryAllowance);
    const auto read = c.read(c.bytes);
    ASSERT_TRUE(fails_as(read, ErrorKind::Capnp));
    const std::size_t message_bytes = c.bytes.size() - 8;  // after a one-segment table
    EXPECT_EQ(read.error().message(),
              std::string("the ") + c.noun +
                  " refers to more data than it holds: with shared data read once for every "
                  "reference to it, it refers to more than 67108864 bytes, the most a " +
                  c.noun + " of " + std::to_string(message_bytes) +
                  " bytes may (twice its size, and at least 64 MiB)");
    // Named by the reference that went beyond the bound.
    EXPECT_TRUE(read.error().field_path().starts_with("tiles[")) << read.error();
  }
}

TEST(HostileInput, LyingSegmentTablesAreRefusedWithoutAllocatingTheClaim) {
  const std::vector<std::vector<std::uint8_t>> lies = {
      // one segment of 2^32 - 1 words (32 GiB) in a 16-byte input
      {0, 0, 0, 0, 0xff, 0xff, 0xff, 0xff, 0, 0, 0, 0, 0, 0, 0, 0},
      // 2^32 segments: a stored count of 0xffffffff is not zero segments
      {0xff, 0xff, 0xff, 0xff, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},
      // two segments whose sizes add up past the input
      {1, 0, 0, 0, 1, 0, 0, 0, 0xff, 0xff, 0xff, 0x0f, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},
  };
  for (const auto& input : lies) {
    SCOPED_TRACE(::testing::PrintToString(input));
    EXPECT_TRUE(fails_as(read_package(input), ErrorKind::Capnp));
    EXPECT_TRUE(fails_as(ProfileReport::read(input), ErrorKind::Capnp));
    const long growth = peak_memory_growth([&] {
      std::stringstream stream(std::string(input.begin(), input.end()));
      if (!fails_as(Application::read(stream), ErrorKind::Capnp)) _exit(3);
    });
    ASSERT_GE(growth, 0) << "the stream read did not fail with a Capnp error";
    EXPECT_LT(growth, kMemoryAllowance);
  }
}

// A stream that cannot seek, like a pipe, delivering its bytes in small pieces.
class PipeBuffer : public std::streambuf {
 public:
  explicit PipeBuffer(std::vector<std::uint8_t> bytes) : bytes_(std::move(bytes)) {}

 protected:
  int_type underflow() override {
    if (position_ >= bytes_.size()) return traits_type::eof();
    const std::size_t piece = std::min<std::size_t>(7, bytes_.size() - position_);
    char* begin = reinterpret_cast<char*>(bytes_.data() + position_);
    setg(begin, begin, begin + piece);
    position_ += piece;
    return traits_type::to_int_type(*begin);
  }

 private:
  std::vector<std::uint8_t> bytes_;
  std::size_t position_ = 0;
};

TEST(HostileInput, UnseekableStreamsReadInFullAndRefuseShortInput) {
  std::vector<std::uint8_t> bytes;
  ASSERT_TRUE(succeeds(reference_package().write(bytes)));
  PipeBuffer pipe(bytes);
  std::istream stream(&pipe);
  EXPECT_EQ(*Application::read(stream), reference_package());

  const std::vector<std::uint8_t> claim = {0, 0, 0, 0, 0xff, 0xff, 0xff, 0x7f, 1, 2, 3};
  const long growth = peak_memory_growth([&] {
    PipeBuffer short_pipe(claim);
    std::istream short_stream(&short_pipe);
    if (!fails_as(Application::read(short_stream), ErrorKind::Capnp)) _exit(3);
  });
  ASSERT_GE(growth, 0);
  EXPECT_LT(growth, kMemoryAllowance);
}

// A hand-laid package message: a root with the valid header and "vyr21" in words 0 to 15, then
// whatever `extra` words follow, with root pointers set as `pointers` says (pointer index to word).
std::vector<std::uint8_t> raw_package(
    const std::vector<std::pair<unsigned, std::uint64_t>>& pointers,
    const std::vector<std::uint64_t>& extra) {
  std::vector<std::uint64_t> words(16, 0);
  words[0] = std::uint64_t{2} << 32 | std::uint64_t{12} << 48;  // root: 2 data words, 12 pointers
  words[1] = 5 | std::uint64_t{0x4c000} << 32;
  words[2] = 0x9c000;
  words[4] =
      1 | 10 << 2 | std::uint64_t{2} << 32 | std::uint64_t{6} << 35;  // target: 6 bytes at word 15
  std::memcpy(&words[15], "vyr21\0\0\0", 8);
  for (const auto& [pointer, value] : pointers) words[3 + pointer] = value;
  words.insert(words.end(), extra.begin(), extra.end());
  std::vector<std::uint8_t> bytes(8 + words.size() * 8);
  const std::uint32_t table[2] = {0, static_cast<std::uint32_t>(words.size())};
  std::memcpy(bytes.data(), table, 8);
  std::memcpy(bytes.data() + 8, words.data(), words.size() * 8);
  return bytes;
}

// A list pointer at root pointer `index` to an object starting at word 16.
std::uint64_t list_to_extra(unsigned index, std::uint64_t element_size, std::uint64_t count) {
  const std::uint64_t offset = 16 - (3 + index) - 1;
  return 1 | offset << 2 | element_size << 32 | count << 35;
}

TEST(HostileInput, ListsClaimingMoreThanTheMessageHoldsAreRefused) {
  const std::uint64_t composite = 7, bytes = 2;
  struct Case {
    const char* name;
    std::vector<std::uint8_t> message;
  };
  const Case cases[] = {
      // 500,000,000 tiles of zero size: no data, yet naively half a billion records.
      {"zero_sized_structs",
       raw_package({{2, list_to_extra(2, composite, 0)}}, {std::uint64_t{500000000} << 2})},
      {"composite_beyond_segment",
       raw_package({{2, list_to_extra(2, composite, 999999)}},
                   {std::uint64_t{333333} << 2 | std::uint64_t{2} << 32 | std::uint64_t{1} << 48})},
      {"text_beyond_segment", raw_package({{0, list_to_extra(0, bytes, 500000000)}}, {0})},
      {"blob_count_at_the_29_bit_limit",
       raw_package({{0, list_to_extra(0, bytes, (1u << 29) - 1)}}, {0})},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_TRUE(fails_as(read_package(c.message), ErrorKind::Capnp));
    const long growth = peak_memory_growth([&] {
      if (!fails_as(read_package(c.message), ErrorKind::Capnp)) _exit(3);
    });
    ASSERT_GE(growth, 0);
    EXPECT_LT(growth, kMemoryAllowance);
  }
  // Even one zero-sized tile is refused: no writer produces one, and any number fit in no space.
  EXPECT_TRUE(fails_as(
      read_package(raw_package({{2, list_to_extra(2, composite, 0)}}, {std::uint64_t{1} << 2})),
      ErrorKind::Capnp));
}

// How a struct list of many elements is packed into little space.
enum class SmallElements {
  Bytes,      // a list of bytes, which the message layer reads as a struct list
  ZeroWords,  // a composite list whose elements have no data and no pointers
};

// Sets pointer `field` of `parent` to a list of `count` small elements, which the message layer
// would read as a struct list of `count` elements.
template <class Struct>
void set_small_list(Struct parent, const char* field, unsigned count, SmallElements elements) {
  auto pointer = field_pointer(parent, field);
  if (elements == SmallElements::Bytes)
    pointer.template initAs<capnp::List<std::uint8_t>>(count);
  else
    pointer.initAsListOfAnyStruct(0, 0, count);
}

// A package (or a profile report, for `where` "report.*") in which one struct list holds `count`
// small elements. Read as records, each element would become a record of 50 to 150 bytes. Zero-word
// elements count against the reader's traversal budget, so the message carries an unreferenced
// blob of a word per element to make room for them.
std::vector<std::uint8_t> amplified(const std::string& where, unsigned count,
                                    SmallElements elements = SmallElements::Bytes) {
  capnp::MallocMessageBuilder message;
  const auto padding = message.getOrphanage().newOrphan<capnp::Data>(
      elements == SmallElements::ZeroWords ? count * 8u : 0u);
  const auto set_small_list = [&](auto parent, const char* field, unsigned n) {
    vyr_test::set_small_list(parent, field, n, elements);
  };
  if (where.starts_with("report")) {
    auto root = message.initRoot<profile_capnp::Profile>();
    root.setSchemaVersion(5);
    if (where == "report.tiles") set_small_list(root, "tiles", count);
    if (where == "report.samples") set_small_list(root.initTiles(1)[0], "samples", count);
    if (where == "report.activities") {
      auto step = root.initTiles(1)[0].initSamples(1)[0].initStep();
      set_small_list(step, "exchangeActivities", count);
    }
    return frame(message);
  }
  auto root = message.initRoot<wire::Application>();
  build_header(root);
  if (where == "tiles") set_small_list(root, "tiles", count);
  if (where == "bindings") set_small_list(root, "outputs", count);
  if (where == "host calls") set_small_list(root.initHostExchange(), "calls", count);
  if (where == "binding slices") set_small_list(root.initInputs(1)[0], "slices", count);
  if (where == "plan steps") set_small_list(root.initProfileTiles(1)[0], "steps", count);
  return frame(message);
}

template <class Reader>
void expect_refused_in_little_memory(const std::vector<std::uint8_t>& message, Reader read) {
  EXPECT_TRUE(fails_as(read(message), ErrorKind::Capnp));
  const long growth = peak_memory_growth([&] {
    if (!fails_as(read(message), ErrorKind::Capnp)) _exit(3);
  });
  ASSERT_GE(growth, 0) << "the read did not fail with a Capnp error";
  EXPECT_LT(growth, kMemoryAllowance);
}

TEST(HostileInput, StructListsOfSmallElementsAreRefused) {
  // 2^20 elements in at most 128 KiB, which as records would take 50 to 150 MiB.
  constexpr unsigned kCount = 1u << 20;
  const auto read_package = [](const auto& bytes) { return vyr_test::read_package(bytes); };
  const auto read_report = [](const auto& bytes) { return ProfileReport::read(bytes); };
  for (const SmallElements elements : {SmallElements::Bytes, SmallElements::ZeroWords}) {
    SCOPED_TRACE(elements == SmallElements::Bytes ? "bytes" : "zero-word structs");
    for (const char* where : {"tiles", "bindings", "host calls", "binding slices", "plan steps"}) {
      SCOPED_TRACE(where);
      expect_refused_in_little_memory(amplified(where, kCount, elements), read_package);
    }
    for (const char* where : {"report.tiles", "report.samples", "report.activities"}) {
      SCOPED_TRACE(where);
      expect_refused_in_little_memory(amplified(where, kCount, elements), read_report);
      // The same construction with an empty list is a sound report.
      EXPECT_TRUE(succeeds(ProfileReport::read(amplified(where, 0, elements))));
    }
  }
}

TEST(HostileInput, APackageIsNotReadAsAProfileReport) {
  // Both messages keep their schema version in the same place; the package's lists of texts and
  // small structs must not pass for a report's tiles.
  std::vector<std::uint8_t> bytes;
  ASSERT_TRUE(succeeds(reference_package().write(bytes)));
  EXPECT_TRUE(fails_with(ProfileReport::read(bytes),
                         "the message is an application package, not a profile report"));
}

TEST(HostileInput, RunningOutOfMemoryIsAnError) {
  if (address_sanitized())
    GTEST_SKIP() << "AddressSanitizer reserves more address space than any limit allows";
  // A package with 96 MiB of segment data, read under an address-space limit 48 MiB above
  // what the process already holds: copying the data out cannot succeed.
  constexpr std::uint32_t kDataBytes = 96u << 20;
  capnp::MallocMessageBuilder message;
  auto root = message.initRoot<wire::Application>();
  build_header(root);
  auto segment = root.getTiles()[0].initSegments(1)[0];
  segment.setAddress(0x4c000);
  segment.setMemorySize(kDataBytes);
  segment.initData(kDataBytes);
  const auto bytes = frame(message);
  const long growth = peak_memory_growth([&] {
    long pages = 0;
    std::ifstream("/proc/self/statm") >> pages;
    const rlim_t limit = static_cast<rlim_t>(pages) * 4096 + (48u << 20);
    const rlimit address_space{limit, limit};
    if (setrlimit(RLIMIT_AS, &address_space) != 0) _exit(4);
    const auto read = Application::read(bytes);
    if (read.has_value() || read.error().kind() != ErrorKind::Capnp ||
        read.error().message() != "out of memory while reading an application package") {
      _exit(3);
    }
  });
  EXPECT_GE(growth, 0) << "the read did not fail with an out-of-memory error";
}

TEST(HostileInput, ChosenTileNumbersAreCheckedLikeAnyOthers) {
  // Tile numbers that all fall in one bucket of an identity-hashed table, and 200,000 lookups of
  // one of them: the package reads as its sequentially numbered twin does (the benchmarks
  // read_span/colliding_ids and read_span/sequential_ids compare their times).
  for (const std::uint32_t stride : {1u, kCollidingStride}) {
    SCOPED_TRACE(stride);
    Application app = numbered_tiles(65000, stride, 200000);
    const auto read = read_package(written(app));
    ASSERT_TRUE(succeeds(read));
    EXPECT_EQ(*read, app);
    app.tiles.back().physical_tile = app.tiles[64000].physical_tile;
    EXPECT_TRUE(fails_with(app.validate(), "duplicate physical tile " +
                                               std::to_string(app.tiles[64000].physical_tile)));
  }
}

TEST(HostileInput, DeepNestingIsRefused) {
  // The package schema is at most five levels deep, far below the nesting limit of 64, so a
  // chain of 1,000 nested structs can only stand where the schema expects something else.
  std::vector<std::uint64_t> chain(1000);
  for (std::size_t i = 0; i + 1 < chain.size(); ++i)
    chain[i] = std::uint64_t{1} << 48;  // next word
  const auto read =
      read_package(raw_package({{6, (16 - 9 - 1) << 2 | std::uint64_t{1} << 48}}, chain));
  EXPECT_TRUE(fails_as(read, ErrorKind::Capnp));
  EXPECT_EQ(capnp_reader_options().nestingLimit, 64);
  EXPECT_EQ(capnp_reader_options().traversalLimitInWords, kj::maxValue);
}

}  // namespace
}  // namespace vyr_test
