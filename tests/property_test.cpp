// Random valid packages round-trip exactly, and random damage to their bytes either reads as a
// valid package or fails with a PackageError: never anything else.

#include <algorithm>
#include <array>
#include <random>

#include "support/fixtures.hpp"
#include "support/reading.hpp"

namespace vyr_test {
namespace {

// Appends in order: g++ 12 at -O3 mistakes `"literal" + std::string` for an overlapping copy.
template <class... Parts>
std::string concat(const Parts&... parts) {
  std::string out;
  (out += ... += parts);
  return out;
}

// The round-trip test requires every generated package to pass validate(), so each range below
// must stay within what validation accepts. All draws come from random_ in a fixed order, so a
// seed gives the same package on a given standard library.
class PackageGenerator {
 public:
  explicit PackageGenerator(std::uint64_t seed) : random_(seed) {}

  Application package() {
    Application app;
    app.compiler_version = text();
    const auto tiles = pick(1, 12);
    // Tile i gets a number from 3i to 3i + 2, so the numbers rise strictly and never repeat, for
    // example 2, 3, 8.
    for (std::uint32_t i = 0; i < tiles; ++i) app.tiles.push_back(tile(i * 3 + pick(0, 2)));
    // Offsets start at 0 and grow by 4, 8 or 12, so they are multiples of four in rising order.
    for (std::uint32_t i = 0, n = pick(0, 6), offset = 0; i < n; ++i, offset += 4 * pick(1, 3)) {
      app.device_config_writes.push_back({.offset = offset, .value = word()});
    }
    // The list index, 0, 1 or 2 for inputs, outputs and weights, goes into each binding's name.
    const std::array lists = {&app.inputs, &app.outputs, &app.weights};
    for (int list = 0; list < 3; ++list) {
      for (std::uint32_t i = 0, n = pick(0, 5); i < n; ++i)
        lists[list]->push_back(binding(app, list, i));
    }
    app.host_exchange = host_exchange();
    for (std::uint32_t i = 0, n = pick(0, 3); i < n; ++i) {
      app.entry_points.push_back({.name = text(), .command = word(), .external_syncs = word()});
    }
    for (const TileImage& tile : app.tiles) {
      // Each tile gets at most one plan, with even odds, and the plans follow tile order.
      if (pick(0, 1) == 1) app.profile_tiles.push_back(plan(tile.physical_tile));
    }
    for (std::uint32_t i = 0, n = pick(0, 3); i < n; ++i) {
      // The "s" prefix here and the "r" prefix below keep names non-empty even when text() returns
      // nothing.
      app.debug_symbols.push_back({.name = concat("s", text()), .address = word()});
    }
    for (std::uint32_t i = 0, n = pick(0, 3); i < n; ++i) {
      // Addresses stop at 0xffffffff - size, so address + size never passes 0xffffffff.
      const std::uint32_t size = pick(1, 4096);
      app.debug_regions.push_back(
          {.physical_tile = pick(0, 1) ? kUnboundDebugRegionTile : app.tiles[0].physical_tile,
           .address = pick(0, 0xffffffff - size),
           .size = size,
           .name = concat("r", text())});
    }
    return app;
  }

 private:
  std::uint32_t pick(std::uint32_t low, std::uint32_t high) {
    return std::uniform_int_distribution<std::uint32_t>(low, high)(random_);
  }
  std::uint32_t word() { return static_cast<std::uint32_t>(random_()); }

  // Mixed ASCII and multi-byte UTF-8.
  std::string text() {
    static const char* const pieces[] = {
        "a", "Z", "0", "_", ".", " ", "\xc3\xa9", "\xe2\x82\xac", "\xf0\x9f\x98\x80"};
    std::string out;
    for (std::uint32_t i = 0, n = pick(0, 12); i < n; ++i)
      out += pieces[pick(0, std::size(pieces) - 1)];
    return out;
  }

  TileImage tile(std::uint32_t number) {
    TileImage out{.physical_tile = number,
                  .entry_point = word(),
                  .command_address = word(),
                  .diagnostic_address = word()};
    // Segments are laid out upward from a start up to 64 bytes past kTileMemoryBase, with gaps of
    // 0 to 100 bytes between them, so they never overlap; the shuffle then stores them in random
    // order.
    std::uint32_t address = kTileMemoryBase + pick(0, 64);
    for (std::uint32_t i = 0, n = pick(0, 5); i < n; ++i) {
      const std::uint32_t size = pick(0, 300);
      Segment segment{.address = address, .memory_size = size, .data = {}, .flags = word()};
      // A segment carries at most memory_size bytes of data, and possibly none.
      for (std::uint32_t b = 0, len = pick(0, size); b < len; ++b)
        segment.data.push_back(static_cast<std::uint8_t>(random_()));
      out.segments.push_back(std::move(segment));
      address += size + pick(0, 100);
    }
    std::shuffle(out.segments.begin(), out.segments.end(), random_);
    return out;
  }

  Binding binding(const Application& app, int list, std::uint32_t index) {
    // The list and the index are single digits at fixed positions after "b", so no two bindings
    // share a name, whatever text follows.
    Binding out{.name = concat("b", std::to_string(list), ".", std::to_string(index), text()),
                .dtype = text()};
    for (std::uint32_t i = 0, n = pick(0, 4); i < n; ++i) out.shape.push_back(word());
    for (std::uint32_t i = 0, n = pick(0, 4); i < n; ++i) {
      const std::uint32_t size = pick(0, 4096);
      // Slices name existing tiles, and a tile_address of at most kTileMemoryEnd - size keeps each
      // slice below the end of tile memory; file_offset shifts a 64-bit draw right by 12 to 63
      // bits, so it stays below 2^52 and is often 0 or 1.
      out.slices.push_back({.tile = app.tiles[pick(0, app.tiles.size() - 1)].physical_tile,
                            .tile_address = pick(kTileMemoryBase, kTileMemoryEnd - size),
                            .file_offset = random_() >> pick(12, 63),
                            .size = size});
    }
    return out;
  }

  std::vector<HostSlice> host_slices(const HostExchange& exchange) {
    std::vector<HostSlice> out;
    for (std::uint32_t i = 0, n = pick(0, 5); i < n; ++i) {
      // Each slice lies within one existing page, because size is at most the page size and
      // page_offset is at most page.size - size.
      const HostPage& page = exchange.pages[pick(0, exchange.pages.size() - 1)];
      const std::uint64_t size = pick(0, static_cast<std::uint32_t>(page.size));
      out.push_back({.page = page.index,
                     .page_offset = pick(0, static_cast<std::uint32_t>(page.size - size)),
                     .file_offset = random_() >> 8,
                     .size = size});
    }
    return out;
  }

  std::vector<std::uint32_t> batch_ends(std::size_t count) {
    std::vector<std::uint32_t> ends;
    // Ends rise strictly and the last one equals count: with count 3 the result is {3}, {1, 3},
    // {2, 3} or {1, 2, 3}, and with count 0 it is empty.
    for (std::uint32_t end = 1; end < count; ++end) {
      if (pick(0, 1) == 1) ends.push_back(end);
    }
    if (count > 0) ends.push_back(static_cast<std::uint32_t>(count));
    return ends;
  }

  HostExchange host_exchange() {
    HostExchange out{.startup_mark = word()};
    for (std::uint32_t i = 0, n = pick(1, 4); i < n; ++i)
      out.pages.push_back({.index = i * 2, .size = pick(4, 1 << 20)});
    for (std::uint32_t i = 0, n = pick(0, 5); i < n; ++i)
      out.attach_order.push_back(out.pages[pick(0, out.pages.size() - 1)].index);
    out.command_page = out.pages[0].index;
    out.command_offset = pick(0, static_cast<std::uint32_t>(out.pages[0].size - 4));
    for (std::uint32_t i = 0, n = pick(0, 3); i < n; ++i) {
      HostCall call{.name = text(),
                    .command = word(),
                    .phases = word(),
                    .inputs = host_slices(out),
                    .outputs = host_slices(out),
                    .invocations = pick(1, 100)};
      call.input_batch_ends = batch_ends(call.inputs.size());
      call.output_batch_ends = batch_ends(call.outputs.size());
      out.calls.push_back(std::move(call));
    }
    return out;
  }

  TileProfilePlan plan(std::uint32_t tile) {
    TileProfilePlan out{.physical_tile = tile};
    for (std::uint32_t i = 0, n = pick(0, 6); i < n; ++i) {
      // Step indices run 0, 1, 2, ... in list order, and kinds stay within the four step kinds and
      // the three exchange activity kinds.
      ProfileStep step{.local_index = i,
                       .phase = word(),
                       .epoch = word(),
                       .operation = text(),
                       .kind = static_cast<StepKind>(pick(0, 3)),
                       .kernel = text(),
                       .exchange_event_cycles = word()};
      for (std::uint32_t m = 0, count = pick(0, 2); m < count; ++m)
        step.metadata.push_back({text(), text()});
      for (std::uint32_t a = 0, count = pick(0, 3); a < count; ++a) {
        step.exchange_activities.push_back({.fanout = static_cast<std::uint16_t>(pick(0, 65535)),
                                            .paired = pick(0, 1) == 1,
                                            .kind = static_cast<ExchangeActivityKind>(pick(0, 2)),
                                            .start_cycle = word(),
                                            .end_cycle = word()});
      }
      out.steps.push_back(std::move(step));
    }
    return out;
  }

  std::mt19937_64 random_;
};

TEST(Properties, RandomValidPackagesRoundTripToIdenticalBytes) {
  // Each of the 300 seeds gives its own package, and the trace names the seed so a failing package
  // can be regenerated.
  for (std::uint64_t seed = 0; seed < 300; ++seed) {
    SCOPED_TRACE(seed);
    const Application app = PackageGenerator(seed).package();
    ASSERT_TRUE(succeeds(app.validate()));
    std::vector<std::uint8_t> first, second;
    ASSERT_TRUE(succeeds(app.write(first)));
    const auto read = read_package(first);
    ASSERT_TRUE(succeeds(read));
    ASSERT_EQ(*read, app);
    // The second write must match the first byte for byte, so the writer's output depends only on
    // the package's contents.
    ASSERT_TRUE(succeeds(read->write(second)));
    ASSERT_EQ(first, second);
    for (const TileImage& tile : app.tiles) {
      const auto image = app.tile_image(tile.physical_tile);
      EXPECT_EQ(image.has_value(), !tile.segments.empty());
    }
  }
}

// A damaged package either reads as a valid package that writes and reads back equal, or fails
// with a PackageError; an exception or a crash would end the test.
void expect_sound(std::span<const std::uint8_t> bytes, std::size_t& refused) {
  const auto read = read_package(bytes);
  if (!read) {
    ++refused;
    return;
  }
  // A package that reads must also pass validate() and write back to bytes that read as an equal
  // package.
  ASSERT_TRUE(succeeds(read->validate()));
  std::vector<std::uint8_t> again;
  ASSERT_TRUE(succeeds(read->write(again)));
  ASSERT_EQ(*read_package(again), *read);
}

TEST(Properties, DamagedPackagesReadSoundlyOrFail) {
  std::mt19937_64 random(7);
  std::size_t refused = 0, tried = 0;
  for (std::uint64_t seed = 0; seed < 20; ++seed) {
    std::vector<std::uint8_t> bytes;
    ASSERT_TRUE(succeeds(PackageGenerator(1000 + seed).package().write(bytes)));
    // Truncations advance by 1 + size / 97 bytes, about 97 of them, from the empty prefix up to
    // but not including the full message.
    for (std::size_t length = 0; length < bytes.size(); length += 1 + bytes.size() / 97) {
      expect_sound(std::span(bytes).first(length), refused);
      ++tried;
    }
    for (int mutation = 0; mutation < 400; ++mutation) {
      std::vector<std::uint8_t> damaged = bytes;
      const std::size_t at = random() % damaged.size();
      // Every third mutation flips one bit of the chosen byte; the others overwrite that byte with
      // a random value, which may equal the old one.
      damaged[at] = static_cast<std::uint8_t>(
          mutation % 3 == 0 ? damaged[at] ^ (1u << (random() % 8)) : random());
      expect_sound(damaged, refused);
      ++tried;
    }
  }
  // If nothing were refused, the damage would never reach a failing check; if everything were
  // refused, the path for readable packages would go untested.
  EXPECT_GT(refused, 0u);
  EXPECT_LT(refused, tried) << "some damage should leave a readable package";
}

}  // namespace
}  // namespace vyr_test
