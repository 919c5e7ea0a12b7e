// The package diff: every nested field is reached through the record descriptions, each change
// is one line, and no line means equal records.

#include "vyr_package/diff.hpp"

#include "support/fixtures.hpp"

namespace vyr_test {
namespace {

std::string lines(const std::vector<vyr_package::Difference>& differences) {
  std::string text;
  for (const auto& difference : differences) text += to_string(difference) + "\n";
  return text;
}

// The differences between the records, which the same packages read in place must show too.
std::string diff_text(const Application& a, const Application& b) {
  const std::string text = lines(diff(a, b));
  const std::vector<std::uint8_t> bytes_a = written(a), bytes_b = written(b);
  const auto view_a = PackageView::read(bytes_a);
  const auto view_b = PackageView::read(bytes_b);
  if (!view_a || !view_b) {
    ADD_FAILURE() << "a written package does not read back";
    return text;
  }
  EXPECT_EQ(lines(diff(*view_a, *view_b)), text);
  return text;
}

TEST(PackageDiff, OneLinePerChangeAtItsPath) {
  struct Case {
    std::function<void(Application&)> change;
    std::string expected;
  };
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
    Application changed = base;
    c.change(changed);
    EXPECT_EQ(diff_text(base, changed), c.expected);
    EXPECT_EQ(diff_text(changed, changed), "");
  }
}

TEST(PackageDiff, DuplicateNamesPairByOccurrence) {
  Application a = reference_package();
  a.entry_points = {{.name = "main", .command = 1}, {.name = "main", .command = 2}};
  Application b = a;
  b.entry_points[1].command = 3;
  b.entry_points.push_back({.name = "main", .command = 4});
  EXPECT_EQ(diff_text(a, b),
            "entry_points[\"main\"#1].command: 2 -> 3\nentry_points[\"main\"#2]: only in B\n");
}

TEST(PackageDiff, LargeBlobsCountEveryDifferingByte) {
  Application a = minimal_package();
  a.tiles[0].segments[0].data.assign(100000, 7);
  a.tiles[0].segments[0].memory_size = 100000;
  Application b = a;
  for (std::size_t offset : {40000, 40001, 99999}) b.tiles[0].segments[0].data[offset] = 8;
  EXPECT_EQ(diff_text(a, b),
            "tiles[0].segments[0].data: 3 of 100000 bytes differ, first at offset 0x9c40\n");
}

// The output grows with the packages, never with their product: a path names an element once per
// line below it, so a long name on an element with many differences is shortened there.
TEST(PackageDiff, OutputStaysLinearInThePackagesWhateverTheirNames) {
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
  EXPECT_EQ(to_string(differences[1]),
            "weights[\"" + std::string(64, 'w') + "\u2026\"].slices[1].size: 1 -> 2");
}

}  // namespace
}  // namespace vyr_test
