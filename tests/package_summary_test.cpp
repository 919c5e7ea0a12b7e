// What a package holds, counted once for the tool's inspect and the Python summaries: per tile,
// per tensor, per plan and in total, alike for records and for a view of their bytes.

#include "vyr_package/package_summary.hpp"

#include <gtest/gtest.h>

#include "support/fixtures.hpp"

namespace vyr_test {
namespace {

// The reference package (tile 0: one 8-byte segment with 4 data bytes; a plan of one Compute
// step with two exchange activities; host pages of 4096 and 8192 bytes, a call of 3 slices),
// plus tile 5 with two segments, tile 7 with none, an output on tiles 5 then 0, and a second plan
// with an Idle step and a Compute step.
Application summarized_package() {
  Application app = reference_package();
  app.tiles.push_back({.physical_tile = 5,
                       .segments = {{.address = 0x4c000, .memory_size = 8, .data = {1, 2}},
                                    {.address = 0x4c100, .memory_size = 16, .data = {1, 2, 3}}}});
  app.tiles.push_back({.physical_tile = 7});
  app.outputs = {{.name = "out",
                  .dtype = "u8",
                  .shape = {12},
                  .slices = {{.tile = 5, .tile_address = 0x4c000, .file_offset = 0, .size = 4},
                             {.tile = 0, .tile_address = 0x4c000, .file_offset = 4, .size = 4},
                             {.tile = 5, .tile_address = 0x4c100, .file_offset = 8, .size = 4}}}};
  app.inputs = {{.name = "in",
                 .dtype = "u8",
                 .shape = {2},
                 .slices = {{.tile = 0, .tile_address = 0x4c004, .size = 2}}}};
  app.profile_tiles.push_back(
      {.physical_tile = 5,
       .steps = {ProfileStep{.local_index = 0, .kind = StepKind::Idle},
                 ProfileStep{.local_index = 1, .kind = StepKind::Compute}}});
  return app;
}

void expect_facts(const PackageSummary& s) {
  ASSERT_EQ(s.tiles.size(), 3u);
  EXPECT_EQ(s.tiles[1].physical_tile, 5u);
  EXPECT_EQ(s.tiles[1].segments, 2u);
  EXPECT_EQ(s.tiles[1].data_bytes, 5u);
  ASSERT_TRUE(s.tiles[1].geometry);
  EXPECT_EQ(s.tiles[1].geometry->load_base, 0x4c000u);
  EXPECT_EQ(s.tiles[1].geometry->image_size, 0x110u);
  EXPECT_FALSE(s.tiles[2].geometry);
  ASSERT_EQ(s.outputs.size(), 1u);
  EXPECT_EQ(s.outputs[0].tiles, (std::vector<std::uint32_t>{5, 0}));
  EXPECT_EQ(s.outputs[0].extent, 12u);
  EXPECT_EQ(s.outputs[0].run_output_offset, 0u);
  EXPECT_FALSE(s.inputs[0].run_output_offset);
  ASSERT_EQ(s.plans.size(), 2u);
  EXPECT_EQ(s.plans[0].exchange_activities, 2u);
  EXPECT_EQ(s.plans[1].steps_by_kind,
            (std::map<std::string, std::uint64_t>{{"Compute", 1}, {"Idle", 1}}));
  const PackageTotals& t = s.totals;
  EXPECT_EQ(t.segments, 3u);
  EXPECT_EQ(t.data_bytes, 9u);
  EXPECT_EQ(t.image_bytes, 8u + 0x110u);
  EXPECT_EQ(t.input_bytes, 2u);
  EXPECT_EQ(t.output_bytes, 12u);
  EXPECT_EQ(t.weight_bytes, 0u);
  EXPECT_EQ(t.host_page_bytes, 4096u + 8192u);
  EXPECT_EQ(t.host_slices, 3u);
  EXPECT_EQ(t.profile_steps, 3u);
  EXPECT_EQ(t.exchange_activities, 2u);
  EXPECT_EQ(t.steps_by_kind, (std::map<std::string, std::uint64_t>{{"Compute", 2}, {"Idle", 1}}));
}

TEST(PackageSummary, CountsTilesTensorsPlansAndTotals) {
  const Application app = summarized_package();
  expect_facts(summarize(app));
}

TEST(PackageSummary, AViewCountsAsItsRecordsDo) {
  const Application app = summarized_package();
  std::vector<std::uint8_t> bytes;
  const auto written = app.write(bytes);
  ASSERT_TRUE(written) << written.error();
  const auto view = PackageView::read(bytes);
  ASSERT_TRUE(view);
  const PackageSummary summary = summarize(*view);
  EXPECT_TRUE(summary.app.tiles.empty());
  expect_facts(summary);
}

TEST(PackageSummary, ByteTotalsPastSixtyFourBitsAreUnknownNotWrapped) {
  Application app = summarized_package();
  const auto far_output = [](std::string name) {
    // Its extent is 2^63 + 2 bytes: the slice's end in the run output.
    return Binding{.name = std::move(name),
                   .dtype = "u8",
                   .shape = {1},
                   .slices = {{.tile = 0,
                               .tile_address = 0x4c000,
                               .file_offset = std::uint64_t{1} << 63,
                               .size = 2}}};
  };
  app.outputs = {far_output("a"), far_output("b"), far_output("c")};
  app.host_exchange.pages = {{.index = 0, .size = UINT64_MAX}, {.index = 1, .size = 1}};
  const PackageTotals totals = summarize(app).totals;
  EXPECT_EQ(totals.output_bytes, std::nullopt);
  EXPECT_EQ(totals.host_page_bytes, std::nullopt);
  EXPECT_EQ(totals.input_bytes, 2u);
  app.outputs.pop_back();
  app.outputs.pop_back();
  EXPECT_EQ(summarize(app).totals.output_bytes, (std::uint64_t{1} << 63) + 2);
}

TEST(PackageSummary, NumbersAsRuns) {
  using Runs = std::vector<std::pair<std::uint32_t, std::uint32_t>>;
  const struct {
    std::vector<std::uint32_t> numbers;
    Runs runs;
  } cases[] = {
      {{}, {}},
      {{7}, {{7, 7}}},
      {{3, 1, 2, 2, 9, 4294967295u, 4294967294u}, {{1, 3}, {9, 9}, {4294967294u, 4294967295u}}},
  };
  for (const auto& c : cases) EXPECT_EQ(number_runs(c.numbers), c.runs);
}

}  // namespace
}  // namespace vyr_test
