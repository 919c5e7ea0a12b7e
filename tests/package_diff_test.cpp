// The package diff: every nested field is reached through the record descriptions, each change
// is one line, and no line means equal records.

#include "vyr_package/diff.hpp"

#include "support/fixtures.hpp"

namespace vyr_test {
namespace {

// Each difference becomes one newline-ended line, so an equal pair of packages gives the empty
// string.
std::string lines(const std::vector<vyr_package::Difference>& differences) {
  std::string text;
  for (const auto& difference : differences) text += to_string(difference) + "\n";
  return text;
}

// The differences between the records, which the same packages read in place must show too.
std::string diff_text(const Application& a, const Application& b) {
  // The record diff is kept as the result even when the views below fail, so a failed read adds
  // only its own failure.
  const std::string text = lines(diff(a, b));
  // The views read these buffers in place, so the buffers live in named locals for as long as the
  // views are used.
  const std::vector<std::uint8_t> bytes_a = written(a), bytes_b = written(b);
  const auto view_a = PackageView::read(bytes_a);
  const auto view_b = PackageView::read(bytes_b);
  if (!view_a || !view_b) {
    ADD_FAILURE() << "a written package does not read back";
    return text;
  }
  // Reading the written bytes as views must not change a single character of the diff.
  EXPECT_EQ(lines(diff(*view_a, *view_b)), text);
  return text;
}

TEST(PackageDiff, OneLinePerChangeAtItsPath) {
  struct Case {
    std::function<void(Application&)> change;
    std::string expected;
  };
  // These cases show each path form. Plain lists use an index, calls use their quoted name, and
  // device_config_writes use the hexadecimal address 0x4018. Added or removed elements print "only
  // in A" or "only in B". A longer data blob is described by its length and its zero extra bytes.
  const std::vector<Case> cases = {
      {[](Application& a) { a.compiler_version = "0.2.0"; },
       "compiler_version: \"0.1.0\" -> \"0.2.0\"\n"},
      {[](Application& a) { a.tiles[0].segments[0].flags = 6; },
       "tiles[0].segments[0].flags: 5 -> 6\n"},
      {[](Application& a) { a.profile_tiles[0].steps[0].kind = StepKind::Idle; },
       "profile_tiles[0].steps[0].kind: \"Compute\" -> \"Idle\"\n"},
      {[](Application& a) { a.profile_tiles[0].steps[0].exchange_activities[1].paired = false; },
       "profile_tiles[0].steps[0].exchange_activities[1].paired: true -> false\n"},
      {[](Application& a) { a.host_exchange.calls[0].inputs[1].page_offset = 8; },
       "host_exchange.calls[\"batched\"].inputs[1].page_offset: 4096 -> 8\n"},
      {[](Application& a) {
         // attach_order is printed as a whole list on one line rather than element by element.
         a.host_exchange.attach_order = {1, 0};
       },
       "host_exchange.attach_order: [0, 1] -> [1, 0]\n"},
      {[](Application& a) { a.device_config_writes[0].value = 1; },
       "device_config_writes[0x4018].value: 3221225485 -> 1\n"},
      {[](Application& a) { a.debug_symbols.push_back({.name = "extra"}); },
       "debug_symbols[1]: only in B\n"},
      {[](Application& a) { a.debug_symbols.clear(); }, "debug_symbols[0]: only in A\n"},
      {[](Application& a) { a.host_exchange.pages.push_back({.index = 2, .size = 4096}); },
       "host_exchange.pages[2]: only in B\n"},
      {[](Application& a) { a.tiles[0].segments[0].data = {1, 2, 3, 4, 0, 0}; },
       "tiles[0].segments[0].data: length 4 -> 6 bytes, the extra bytes are zero\n"},
  };
  const Application base = reference_package();
  for (const Case& c : cases) {
    // Each case changes a fresh copy, so the changes never build up from one case to the next.
    Application changed = base;
    c.change(changed);
    EXPECT_EQ(diff_text(base, changed), c.expected);
    // A record compared with itself must produce no line at all.
    EXPECT_EQ(diff_text(changed, changed), "");
  }
}

// Elements that share a name are paired by occurrence, counted from #0. The second "main" changes
// its command 2 -> 3 at #1, and the third exists only in B at #2.
TEST(PackageDiff, DuplicateNamesPairByOccurrence) {
  Application a = reference_package();
  a.entry_points = {{.name = "main", .command = 1}, {.name = "main", .command = 2}};
  Application b = a;
  b.entry_points[1].command = 3;
  b.entry_points.push_back({.name = "main", .command = 4});
  EXPECT_EQ(diff_text(a, b),
            "entry_points[\"main\"#1].command: 2 -> 3\nentry_points[\"main\"#2]: only in B\n");
}

// Offsets 40000, 40001 and 99999 differ, so 3 bytes are counted. The first offset, 40000, prints
// as 0x9c40.
TEST(PackageDiff, LargeBlobsCountEveryDifferingByte) {
  Application a = minimal_package();
  a.tiles[0].segments[0].data.assign(100000, 7);
  a.tiles[0].segments[0].memory_size = 100000;
  Application b = a;
  for (std::size_t offset : {40000, 40001, 99999}) b.tiles[0].segments[0].data[offset] = 8;
  EXPECT_EQ(diff_text(a, b),
            "tiles[0].segments[0].data: 3 of 100000 bytes differ, first at offset 0x9c40\n");
}

// Every line the tool prints for a diff: each difference, what it covers and its byte runs.
std::string explained(const std::vector<vyr_package::Difference>& differences) {
  // Covers and byte runs are indented two spaces under the difference they belong to.
  std::string text;
  for (const auto& difference : differences) {
    text += to_string(difference) + "\n";
    for (const auto& item : difference.covers) text += "  " + to_string(item) + "\n";
    for (const auto& run : difference.runs) text += "  " + to_string(run, difference) + "\n";
  }
  return text;
}

// A weight of f32 [2, 4, 8] at 0x4c100 on tile 0, a region on it, a region of no tile over the
// whole segment, and symbols at the segment's start and the weight's.
Application weight_package() {
  // The segment reserves 0x400 bytes but carries only 0x200 bytes of data. The weight sits at
  // segment offset 0x100 and spans 2*4*8 = 64 f32 elements, which is 256 bytes.
  Application app;
  app.tiles = {{.physical_tile = 0,
                .segments = {{.address = 0x4c000,
                              .memory_size = 0x400,
                              .data = std::vector<std::uint8_t>(0x200, 0)}}}};
  app.weights = {{.name = "conv1.w",
                  .dtype = "f32",
                  .shape = {2, 4, 8},
                  .slices = {{.tile = 0, .tile_address = 0x4c100, .size = 256}}}};
  // The region bound to kUnboundDebugRegionTile is labelled without "on tile". It spans the
  // segment's full 0x400 = 1024 bytes, not just its data.
  app.debug_regions = {{.physical_tile = 0, .address = 0x4c100, .size = 256, .name = "weights"},
                       {.physical_tile = kUnboundDebugRegionTile,
                        .address = 0x4c000,
                        .size = 0x400,
                        .name = "image"}};
  app.debug_symbols = {{.name = "kernel", .address = 0x4c000},
                       {.name = "conv1_weights", .address = 0x4c100}};
  return app;
}

TEST(PackageDiff, ChangedSegmentBytesAreNamedByWhatLiesThere) {
  const Application a = weight_package();
  Application b = a;
  // Element [0, 2, 7] (element 23, bytes 92..95) twice, elements 24 and 40 once each.
  for (std::size_t offset : {0x15c, 0x15d, 0x160, 0x1a0}) b.tiles[0].segments[0].data[offset] = 1;
  // 0x15c and 0x15d are adjacent, so they form one 2-byte run, while 0x160 starts a new run.
  // Weight offsets are relative to 0x4c100, which gives 0x5c. Offsets in "image" are relative to
  // 0x4c000. The symbol named is conv1_weights, the one at or below the changed address.
  const std::string expected =
      "tiles[0].segments[0].data: 4 of 512 bytes differ, first at offset 0x15c\n"
      "  weight \"conv1.w\": 3 of 64 elements differ, first at [0, 2, 7]\n"
      "  region \"weights\" on tile 0: 4 of 256 bytes differ, first at offset 0x5c\n"
      "  region \"image\": 4 of 1024 bytes differ, first at offset 0x15c\n"
      "  symbol \"conv1_weights\"+0x5c\n"
      "  offset 0x15c (address 0x4c15c), 2 bytes: 00 00 -> 01 01\n"
      "  offset 0x160 (address 0x4c160), 1 byte: 00 -> 01\n"
      "  offset 0x1a0 (address 0x4c1a0), 1 byte: 00 -> 01\n";
  EXPECT_EQ(explained(diff(a, b)), expected);
  const std::vector<std::uint8_t> bytes_a = written(a), bytes_b = written(b);
  const auto view_a = PackageView::read(bytes_a);
  const auto view_b = PackageView::read(bytes_b);
  ASSERT_TRUE(succeeds(view_a));
  ASSERT_TRUE(succeeds(view_b));
  // Views must explain the change exactly as the records do, covers and runs included.
  EXPECT_EQ(explained(diff(*view_a, *view_b)), expected);
}

// A segment under many bindings names the first of them, then its symbol, and counts them all.
TEST(PackageDiff, ChangedBytesNameTheirFirstBindingsAndCountTheRest) {
  Application a = weight_package();
  // The 11 copies w0..w10 plus conv1.w make 12 weights, all at 0x4c100.
  for (int i = 0; i < 11; ++i) {
    Binding weight = a.weights[0];
    weight.name = "w" + std::to_string(i);
    a.weights.push_back(weight);
  }
  Application b = a;
  // Offset 0x100 is the first byte of every weight and of both regions, and conv1_weights plus 0.
  b.tiles[0].segments[0].data[0x100] = 1;
  const std::vector<std::uint8_t> bytes_a = written(a), bytes_b = written(b);
  const auto view_a = PackageView::read(bytes_a);
  const auto view_b = PackageView::read(bytes_b);
  ASSERT_TRUE(succeeds(view_a));
  ASSERT_TRUE(succeeds(view_b));
  for (const auto& differences : {diff(a, b), diff(*view_a, *view_b)}) {
    ASSERT_EQ(differences.size(), 1u);
    const Difference& data = differences[0];
    EXPECT_EQ(data.cover_count, 15u);  // 12 weights, 2 regions, the symbol
    // The kept bindings are conv1.w followed by w0..w6, in order. The symbol is appended after
    // them, and cover_count still counts every cover.
    ASSERT_EQ(data.covers.size(), kKeptCovers + 1);
    EXPECT_EQ(data.covers[0].name, "conv1.w");
    EXPECT_EQ(data.covers[kKeptCovers - 1].name, "w6");
    EXPECT_EQ(to_string(data.covers.back()), "symbol \"conv1_weights\"+0x0");
  }
}

// Offset 0x10 lies before the weight, so no weight is named. B has no debug regions, yet A's
// "image" region still covers the byte. The removals are listed after the data line.
TEST(PackageDiff, BytesOutsideEveryBindingNameOnlyTheirSymbol) {
  const Application a = weight_package();
  Application b = a;
  b.tiles[0].segments[0].data[0x10] = 0xff;
  b.debug_regions.clear();
  EXPECT_EQ(explained(diff(a, b)),
            "tiles[0].segments[0].data: 1 of 512 bytes differ, first at offset 0x10\n"
            "  region \"image\": 1 of 1024 bytes differ, first at offset 0x10\n"
            "  symbol \"kernel\"+0x10\n"
            "  offset 0x10 (address 0x4c010), 1 byte: 00 -> ff\n"
            "debug_regions[0]: only in A\n"
            "debug_regions[1]: only in A\n");
}

TEST(PackageDiff, ByteRunsAreKeptUpToTheirLimit) {
  Application a = minimal_package();
  a.tiles[0].segments[0].data.assign(4096, 0);
  a.tiles[0].segments[0].memory_size = 4096;
  Application b = a;
  // Every even offset below 100 changes alone, which gives 50 one-byte runs. The 40 appended bytes
  // form the 51st run.
  for (std::size_t offset = 0; offset < 100; offset += 2) b.tiles[0].segments[0].data[offset] = 1;
  b.tiles[0].segments[0].data.insert(b.tiles[0].segments[0].data.end(), 40, 2);  // one long run
  b.tiles[0].segments[0].memory_size = 4136;
  const auto differences = diff(a, b);
  ASSERT_EQ(differences.size(), 2u);  // memory_size, then data
  const auto& data = differences[1];
  EXPECT_EQ(data.run_count, 51u);
  ASSERT_EQ(data.runs.size(), kKeptByteRuns);
  // Offsets 0, 2, ..., 30 make 16 runs, so the kept runs are the first ones by offset.
  EXPECT_EQ(data.runs.back().offset, 30u);
  // The long run beyond A's end shows its first bytes, A's side read as zero.
  b.tiles[0].segments[0].data.assign(4136, 0);
  std::fill(b.tiles[0].segments[0].data.begin() + 4096, b.tiles[0].segments[0].data.end(), 2);
  const auto tail = diff(a, b);
  ASSERT_EQ(tail.size(), 2u);
  ASSERT_EQ(tail[1].runs.size(), 1u);
  EXPECT_EQ(to_string(tail[1].runs[0], tail[1]),
            "offset 0x1000 (address 0x4d000), 40 bytes: 00 00 00 00 00 00 00 00 00 00 00 00 00 00 "
            "00 00 ... -> 02 02 02 02 02 02 02 02 02 02 02 02 02 02 02 02 ...");
}

// The output grows with the packages, never with their product: a path names an element once per
// line below it, so a long name on an element with many differences is shortened there.
TEST(PackageDiff, OutputStaysLinearInThePackagesWhateverTheirNames) {
  // 2000 slices of a weight with a 10000-character name each change their size. That makes 2000
  // differences, which would be 20 MB if every line repeated the full name.
  Application a = minimal_package();
  const std::string long_name(10000, 'w');
  Binding weight{.name = long_name, .dtype = "u8"};
  for (std::uint32_t i = 0; i < 2000; ++i)
    weight.slices.push_back({.tile = 0, .tile_address = 0x4c000, .file_offset = i, .size = 1});
  a.weights.push_back(weight);
  Application b = a;
  for (RegionSlice& slice : b.weights[0].slices) slice.size = 2;
  const std::vector<Difference> differences = diff(a, b);
  ASSERT_EQ(differences.size(), 2000u);
  std::size_t output = 0;
  for (const Difference& difference : differences) output += to_string(difference).size() + 1;
  EXPECT_LE(output, 4 * (written(a).size() + written(b).size()));
  // The name is cut to 64 characters followed by U+2026, and differences[1] is slice 1.
  EXPECT_EQ(to_string(differences[1]),
            "weights[\"" + std::string(64, 'w') + "\u2026\"].slices[1].size: 1 -> 2");
}

}  // namespace
}  // namespace vyr_test
