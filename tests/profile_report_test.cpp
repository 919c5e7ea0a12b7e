/*
 * Checks how Application::profile_report pairs each tile profile plan with its tile's record in
 * the "profile.cycles" output and turns that record's little-endian 32-bit counters into per-step
 * samples. profiled_run builds an application and a matching output buffer. Each test reads that
 * buffer through profile_report, some after first changing a plan, slice or byte to reach a given
 * result or error. A record holds one start counter per step plus a closing value, so a sample
 * ends where the next begins and the last sample ends at the closing value.
 */
#include <array>
#include <functional>

#include "support/fixtures.hpp"

namespace vyr_test {
namespace {

// Steps built this way have distinct operations, and their kinds cycle through the four StepKind
// values, so a step reported in the wrong place fails the equality checks.
ProfileStep numbered_step(std::uint32_t index) {
  return ProfileStep{.local_index = index,
                     .operation = "op." + std::to_string(index),
                     .kind = static_cast<StepKind>(index % 4),
                     .kernel = "k"};
}

// Writes value least significant byte first into buffer[at] to buffer[at + 3]; the caller must
// size buffer to hold all four bytes.
void put_le32(std::vector<std::uint8_t>& buffer, std::size_t at, std::uint32_t value) {
  for (int i = 0; i < 4; ++i) buffer[at + i] = static_cast<std::uint8_t>(value >> (8 * i));
}

// Outputs "prefix" (prefix_bytes long) then "profile.cycles", with one plan per entry of
// `steps_per_tile` on tiles 0, 1, ... whose records follow one another, counters increasing.
struct ProfiledRun {
  Application app;
  // The prefix bytes keep the fill value 0xEE, and every four bytes after them carry the next
  // counter.
  std::vector<std::uint8_t> output;
};

ProfiledRun profiled_run(std::uint64_t prefix_bytes,
                         const std::vector<std::uint32_t>& steps_per_tile) {
  ProfiledRun run;
  Binding prefix{.name = "prefix", .dtype = "u8"};
  if (prefix_bytes > 0)
    prefix.slices.push_back({.tile = 0, .file_offset = 0, .size = prefix_bytes});
  Binding cycles{.name = std::string(kProfileCyclesOutput), .dtype = "u32"};
  std::uint64_t offset = 0;
  for (std::uint32_t tile = 0; tile < steps_per_tile.size(); ++tile) {
    TileProfilePlan plan{.physical_tile = tile};
    for (std::uint32_t i = 0; i < steps_per_tile[tile]; ++i) plan.steps.push_back(numbered_step(i));
    run.app.profile_tiles.push_back(plan);
    // A record holds one counter per step plus a closing value: 3 steps take 4 * (3 + 1) = 16
    // bytes.
    const std::uint64_t size = 4 * (std::uint64_t{steps_per_tile[tile]} + 1);
    // Offsets count within the cycles output, which the report locates after the preceding
    // output's bytes, so the records sit back to back from prefix_bytes onward in the buffer.
    cycles.slices.push_back({.tile = tile, .file_offset = offset, .size = size});
    offset += size;
  }
  run.app.outputs = {prefix, cycles};
  run.output.assign(prefix_bytes + offset, 0xEE);
  // The counters run 107, 114, 121, ... across all records, so every counter in the buffer is
  // distinct and rising.
  std::uint32_t counter = 100;
  for (std::size_t at = prefix_bytes; at < run.output.size(); at += 4)
    put_le32(run.output, at, counter += 7);
  return run;
}

TEST(ProfileReportBuild, PairsEveryPlanWithItsTilesCounters) {
  // Prefixes of 1 and 13 bytes place the records at buffer offsets that are not multiples of four.
  for (std::uint64_t prefix : {0, 1, 13, 32}) {
    const ProfiledRun run = profiled_run(prefix, {1, 16, 3, 7, 2, 5, 9, 4});
    const auto report = run.app.profile_report(run.output, 1500000000);
    ASSERT_TRUE(succeeds(report));
    EXPECT_EQ(report->clock_hz, 1500000000u);
    ASSERT_EQ(report->tiles.size(), run.app.profile_tiles.size());
    std::size_t at = prefix;
    for (std::size_t t = 0; t < report->tiles.size(); ++t) {
      const TileProfile& tile = report->tiles[t];
      const TileProfilePlan& plan = run.app.profile_tiles[t];
      EXPECT_EQ(tile.physical_tile, plan.physical_tile);
      ASSERT_EQ(tile.samples.size(), plan.steps.size());
      for (std::size_t i = 0; i < tile.samples.size(); ++i) {
        EXPECT_EQ(tile.samples[i].step, plan.steps[i]);
        // Comparing only the two low bytes is enough here: 55 counters reach at most 100 + 7 * 55
        // = 485.
        EXPECT_EQ(tile.samples[i].start_cycle, run.output[at] | run.output[at + 1] << 8);
        // The last sample ends at the record's closing value, which this loop steps over without
        // checking.
        if (i + 1 < tile.samples.size()) {
          EXPECT_EQ(tile.samples[i].end_cycle, tile.samples[i + 1].start_cycle);
        }
        at += 4;
      }
      at += 4;  // the closing value of each record
    }
  }
}

// The cycles slice sits at file offset 16 after the 8 bytes of "first", so its record starts at
// byte 24 and holds 100, 150, 175, 300 for three steps; each sample pairs two consecutive values.
TEST(ProfileReportBuild, WorkedExample) {
  Application app;
  app.outputs = {
      Binding{.name = "first", .slices = {{.file_offset = 0, .size = 8}}},
      Binding{.name = "profile.cycles", .slices = {{.tile = 5, .file_offset = 16, .size = 16}}}};
  app.profile_tiles = {
      {.physical_tile = 5, .steps = {numbered_step(0), numbered_step(1), numbered_step(2)}}};
  std::vector<std::uint8_t> output(40);
  for (std::uint32_t i = 0; i < 4; ++i)
    put_le32(output, 24 + 4 * i, std::array{100, 150, 175, 300}[i]);
  const auto report = app.profile_report(output, 1);
  ASSERT_TRUE(succeeds(report));
  const auto& samples = report->tiles.at(0).samples;
  ASSERT_EQ(samples.size(), 3u);
  EXPECT_EQ(std::make_pair(samples[0].start_cycle, samples[0].end_cycle),
            std::make_pair(100u, 150u));
  EXPECT_EQ(std::make_pair(samples[1].start_cycle, samples[1].end_cycle),
            std::make_pair(150u, 175u));
  EXPECT_EQ(std::make_pair(samples[2].start_cycle, samples[2].end_cycle),
            std::make_pair(175u, 300u));
}

// The 12-byte record for two steps fills bytes 3 to 14 of a 15-byte buffer; dropping the last byte
// leaves the record one byte past the buffer's end.
TEST(ProfileReportBuild, RecordsAreReadToTheLastByteAndNoFurther) {
  ProfiledRun run = profiled_run(3, {2});
  put_le32(run.output, 3, 0xFFFFFFF0);  // a counter that wraps within the record
  put_le32(run.output, 7, 0x00000010);
  const auto exact = run.app.profile_report(run.output, 0);
  ASSERT_TRUE(succeeds(exact));
  // Counters are reported exactly as stored, even when the end value is below the start.
  EXPECT_EQ(exact->tiles[0].samples[0].start_cycle, 0xFFFFFFF0u);
  EXPECT_EQ(exact->tiles[0].samples[0].end_cycle, 0x10u);
  run.output.pop_back();
  EXPECT_TRUE(
      fails_with(run.app.profile_report(run.output, 0), "profile binding exceeds runtime output"));
  // A wrong size is reported before the range, even when the range is also wrong.
  run.app.outputs[1].slices[0].size = 8;
  EXPECT_TRUE(fails_with(run.app.profile_report(run.output, 0),
                         "cycle profile slice for tile 0 has size 8, expected 12"));
}

TEST(ProfileReportBuild, LittleEndianOnAnyHost) {
  // A plan without steps still needs a four-byte record that holds only the closing value.
  ProfiledRun run = profiled_run(0, {0});
  run.output = {1, 0, 0, 0};
  const auto report = run.app.profile_report(run.output, 0);
  ASSERT_TRUE(succeeds(report));
  EXPECT_TRUE(report->tiles[0].samples.empty()) << "a plan without steps yields no samples";
  run.app.profile_tiles[0].steps = {numbered_step(0)};
  run.app.outputs[1].slices[0].size = 8;
  // With one step the record is 8 bytes: a start of 1, then an end counter whose bytes run from
  // least to most significant.
  run.output = {1, 0, 0, 0, 0x78, 0x56, 0x34, 0x12};
  EXPECT_EQ(run.app.profile_report(run.output, 0)->tiles[0].samples[0].end_cycle, 0x12345678u);
}

// Each case starts from profiled_run(4, {2, 1}): a 4-byte prefix, then a 12-byte record for tile 0
// at cycles offset 0 and an 8-byte record for tile 1 at offset 12, 24 bytes in all.
TEST(ProfileReportBuild, Failures) {
  struct Case {
    const char* name;
    std::function<void(ProfiledRun&)> change;
    const char* message;
  };
  // In the overflow cases, adding the 4-byte prefix to file offset UINT64_MAX - 2 overflows, while
  // at UINT64_MAX - 9 the start UINT64_MAX - 5 fits but adding the 12-byte size does not.
  const Case cases[] = {
      {"no_cycles_output", [](ProfiledRun& r) { r.app.outputs.pop_back(); },
       "application has no profile.cycles output binding"},
      {"cycles_among_inputs_only",
       [](ProfiledRun& r) {
         // A binding named "profile.cycles" among the inputs does not count, and with no plans
         // left the missing output is still an error.
         r.app.inputs.push_back(r.app.outputs.back());
         r.app.outputs.pop_back();
         r.app.profile_tiles.clear();
       },
       "application has no profile.cycles output binding"},
      {"plan_without_slice", [](ProfiledRun& r) { r.app.profile_tiles[0].physical_tile = 9; },
       "cycle profile has no slice for tile 9"},
      {"empty_plan_given_empty_slice",
       [](ProfiledRun& r) {
         r.app.profile_tiles[0].steps.clear();
         r.app.outputs[1].slices[0].size = 0;
       },
       "cycle profile slice for tile 0 has size 0, expected 4"},
      {"two_steps_eight_bytes",
       [](ProfiledRun& r) {
         // Plan and slice move to tile 3 together, so the slice lookup succeeds and the size check
         // fails: two steps need 4 * 3 = 12 bytes.
         r.app.profile_tiles[0].physical_tile = 3;
         r.app.outputs[1].slices[0].tile = 3;
         r.app.outputs[1].slices[0].size = 8;
       },
       "cycle profile slice for tile 3 has size 8, expected 12"},
      {"offset_overflow",
       [](ProfiledRun& r) { r.app.outputs[1].slices[0].file_offset = UINT64_MAX - 2; },
       "profile output offset overflow"},
      {"range_overflow",
       [](ProfiledRun& r) { r.app.outputs[1].slices[0].file_offset = UINT64_MAX - 9; },
       "profile output range overflow"},
      {"earlier_plan_failure_wins",
       [](ProfiledRun& r) {
         // Plan 0 has no slice and tile 1's slice has the wrong size; plans are checked in order,
         // so plan 0's error is the one reported.
         r.app.profile_tiles[0].physical_tile = 7;
         r.app.outputs[1].slices[1].size = 0;
       },
       "cycle profile has no slice for tile 7"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ProfiledRun run = profiled_run(4, {2, 1});
    c.change(run);
    EXPECT_TRUE(fails_with(run.app.profile_report(run.output, 0), c.message));
  }
}

TEST(ProfileReportBuild, SlicesWithoutPlansAreIgnoredAndTheLastSliceOfATileWins) {
  ProfiledRun run = profiled_run(0, {1, 1});
  // Dropping the second plan leaves tile 1's slice without a plan, and the report skips it.
  run.app.profile_tiles.pop_back();
  auto& slices = run.app.outputs[1].slices;
  // Bytes 8 to 15 hold tile 1's record, 121 and 128; as the later slice for tile 0, this one
  // replaces the slice at offset 0.
  slices.push_back(RegionSlice{.tile = 0, .file_offset = 8, .size = 8});  // tile 1's record
  const auto report = run.app.profile_report(run.output, 0);
  ASSERT_TRUE(succeeds(report));
  ASSERT_EQ(report->tiles.size(), 1u);
  EXPECT_EQ(report->tiles[0].samples[0].start_cycle, 121u);  // the third counter value
  // With no plans the report succeeds and is empty, as long as the cycles output exists.
  const ProfiledRun no_plans = [] {
    ProfiledRun r = profiled_run(2, {1});
    r.app.profile_tiles.clear();
    return r;
  }();
  EXPECT_TRUE(no_plans.app.profile_report(no_plans.output, 5)->tiles.empty());
}

TEST(ProfileReportBuild, ReportsStoreAndReadBack) {
  const ProfiledRun run = profiled_run(5, {3, 4});
  const auto report = run.app.profile_report(run.output, 1000000);
  ASSERT_TRUE(succeeds(report));
  std::vector<std::uint8_t> bytes;
  ASSERT_TRUE(succeeds(report->write(bytes)));
  EXPECT_EQ(*ProfileReport::read(bytes), *report);
}

}  // namespace
}  // namespace vyr_test
