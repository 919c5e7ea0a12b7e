/*
 * Applies each case of a table to a fresh reference package and checks that Application::validate
 * reports the case's message, or succeeds when the message is null. The message names the first
 * broken rule, so many cases break two rules to pin down the order of the checks. Every case also
 * runs through validate_locating, which must give the same outcome and must clear its location
 * string on success. Separate tests cover tile id lookups at the edges of dense and sparse id
 * sets, the JSON paths that validate_locating writes, that validate leaves the package equal to a
 * freshly built one, and a tile with 200,000 segments.
 */
#include <algorithm>
#include <functional>

#include "support/fixtures.hpp"
#include "vyr_package/json_form.hpp"

namespace vyr_test {
namespace {

// Flags are always 0 and data defaults to empty, so data_size in the expected messages is 0 unless
// a case passes bytes.
Segment segment(std::uint32_t address, std::uint32_t memory_size,
                std::vector<std::uint8_t> data = {}) {
  return Segment{
      .address = address, .memory_size = memory_size, .data = std::move(data), .flags = 0};
}

// Every binding built here has dtype u8 and shape {4}, so cases differ only in their name and
// slices.
Binding binding(std::string name, std::vector<RegionSlice> slices = {}) {
  return Binding{.name = std::move(name), .dtype = "u8", .shape = {4}, .slices = std::move(slices)};
}

// file_offset defaults to 0; one case passes UINT64_MAX there so the file range overflows before
// tile memory is looked at.
RegionSlice on_tile(std::uint32_t tile, std::uint32_t address, std::uint64_t size,
                    std::uint64_t file_offset = 0) {
  return RegionSlice{
      .tile = tile, .tile_address = address, .file_offset = file_offset, .size = size};
}

// Parameterised over RuleCase: a name, a change applied to the package, and the expected message,
// where null means valid.
class Validation : public ::testing::TestWithParam<RuleCase> {};

TEST_P(Validation, ReportsTheFirstBrokenRule) {
  Application app = reference_package();
  // The change runs on a new copy of the reference package, so one case cannot leak into another.
  GetParam().change(app);
  EXPECT_TRUE(outcome_is(app.validate(), GetParam().message));
  // Locating the broken rule reports the same rule.
  std::string where = "stale";
  // where starts out non-empty, so the check below shows that validate_locating clears it on
  // success rather than leaving it untouched.
  EXPECT_TRUE(outcome_is(validate_locating(app, where), GetParam().message));
  if (GetParam().message == nullptr) {
    EXPECT_EQ(where, "");
  }
}

// Cases are grouped by rule family in the order the checks run; a case that breaks two rules
// expects the message of the one checked first.
const RuleCase kCases[] = {
    {"reference_package_is_valid", [](Application&) {}, nullptr},
    {"no_tiles_wins_over_everything",
     [](Application& a) {
       // Removing the tiles alongside an unaligned config write and an empty binding name shows
       // that the no-tiles check comes before both of those.
       a.tiles.clear();
       a.device_config_writes.push_back({.offset = 2, .value = 0});
       a.inputs.push_back(binding(""));
     },
     "application has no tiles"},
    // Device configuration writes.
    {"config_offsets_0_4_8_are_valid",
     [](Application& a) {
       // These distinct offsets pass, while offsets 1 and 2 in the cases below fail.
       a.device_config_writes = {{0, 1}, {4, 2}, {8, 3}};
     },
     nullptr},
    {"config_duplicate_offset",
     [](Application& a) {
       a.device_config_writes = {{4, 1}, {4, 2}};
     },
     "unaligned or duplicate device configuration write"},
    {"config_unaligned_offset",
     [](Application& a) {
       a.device_config_writes = {{2, 1}};
     },
     "unaligned or duplicate device configuration write"},
    {"config_checked_before_tiles",
     [](Application& a) {
       a.device_config_writes = {{1, 1}};
       // Duplicating tile 0 also breaks the tile rule, and the config message wins, so config
       // writes are checked before tiles.
       a.tiles.push_back(a.tiles[0]);
     },
     "unaligned or duplicate device configuration write"},
    // Tiles and segments.
    {"duplicate_tile",
     [](Application& a) {
       // Renumbering to 3 before copying makes the message carry that id.
       a.tiles[0].physical_tile = 3;
       a.tiles.push_back(a.tiles[0]);
       a.profile_tiles.clear();
     },
     "duplicate physical tile 3"},
    {"first_repeat_in_list_order_is_reported",
     [](Application& a) {
       a.tiles = {a.tiles[0], a.tiles[0], a.tiles[0], a.tiles[0]};
       // Ids run 9, 7, 7, 9; the scan meets the second 7 at index 2 before the second 9 at index
       // 3, so 7 is reported even though 9 appears first.
       for (std::uint32_t i = 0; i < 4; ++i) a.tiles[i].physical_tile = std::vector{9, 7, 7, 9}[i];
     },
     "duplicate physical tile 7"},
    {"segment_listed_twice_overlaps",
     [](Application& a) { a.tiles[0].segments.push_back(a.tiles[0].segments[0]); },
     "overlapping segments on tile 0: 0x4c000..0x4c008 and 0x4c000..0x4c008"},
    {"touching_segments_are_valid",
     [](Application& a) { a.tiles[0].segments.push_back(segment(0x4c008, 8)); }, nullptr},
    {"empty_segment_inside_another_is_valid",
     [](Application& a) { a.tiles[0].segments.push_back(segment(0x4c004, 0)); }, nullptr},
    {"overlap_found_between_sorted_neighbours",
     [](Application& a) {
       // Sorted by address the segments are 0x4c000..0x4c100, 0x4c0f0..0x4c110 and
       // 0x50000..0x50010; only the first two overlap, by 0x10 bytes. Ranges are half-open,
       // start..start+memory_size, so the message gives them in sorted order.
       a.tiles[0].segments = {segment(0x50000, 0x10), segment(0x4c000, 0x100),
                              segment(0x4c0f0, 0x20)};
     },
     "overlapping segments on tile 0: 0x4c000..0x4c100 and 0x4c0f0..0x4c110"},
    {"whole_window_segment_is_valid",
     [](Application& a) {
       // 0x4c000 + 0x9c000 = 0xe8000, so a segment that fills the window exactly ends at its upper
       // bound and is accepted.
       a.tiles[0].segments = {segment(0x4c000, 0x9c000, {1, 2, 3, 4})};
     },
     nullptr},
    {"segment_one_past_the_window",
     [](Application& a) {
       // 638977 is 0x9c001, one byte more than the window, which gives an end of 0xe8001.
       a.tiles[0].segments = {segment(0x4c000, 638977, {1, 2, 3, 4})};
     },
     "invalid segment on tile 0: address=0x4c000 end=0xe8001 memory_size=638977 data_size=4"},
    {"segment_below_the_window",
     [](Application& a) { a.tiles[0].segments = {segment(0x4bfff, 8)}; },
     "invalid segment on tile 0: address=0x4bfff end=0x4c007 memory_size=8 data_size=0"},
    {"segment_data_longer_than_memory",
     [](Application& a) { a.tiles[0].segments = {segment(0x4c000, 8, std::vector<uint8_t>(9))}; },
     "invalid segment on tile 0: address=0x4c000 end=0x4c008 memory_size=8 data_size=9"},
    {"segment_end_wraps",
     [](Application& a) { a.tiles[0].segments = {segment(0xffffff00, 0x100)}; },
     "segment address overflow"},
    {"segment_ending_at_2_to_32_minus_1_is_outside_not_overflowing",
     [](Application& a) { a.tiles[0].segments = {segment(0xffffff00, 0xff)}; },
     "invalid segment on tile 0: address=0xffffff00 end=0xffffffff memory_size=255 data_size=0"},
    {"earlier_tile_failure_wins_over_later_duplicate",
     [](Application& a) {
       // Tile 0 gets a segment below the window and is then duplicated; the segment error is
       // reported, so tile 0's segments are checked before the later duplicate id is found.
       a.tiles[0].segments = {segment(0x100, 8)};
       a.tiles.push_back(a.tiles[0]);
     },
     "invalid segment on tile 0: address=0x100 end=0x108 memory_size=8 data_size=0"},
    {"segment_checks_run_before_overlaps",
     [](Application& a) {
       // The first push adds an overlapping copy and the second adds an out-of-window segment; the
       // bounds message wins, so every segment's bounds are checked before any overlap.
       a.tiles[0].segments.push_back(a.tiles[0].segments[0]);
       a.tiles[0].segments.push_back(segment(0x100, 8));
     },
     "invalid segment on tile 0: address=0x100 end=0x108 memory_size=8 data_size=0"},
    // Profiling plans.
    {"plan_for_missing_tile", [](Application& a) { a.profile_tiles[0].physical_tile = 9; },
     "invalid tile profile plan"},
    {"second_plan_for_tile",
     [](Application& a) {
       // A second, empty plan for physical tile 0 is refused, even though an empty plan on its own
       // is valid.
       a.profile_tiles.push_back({0, {}});
     },
     "invalid tile profile plan"},
    {"plan_steps_misnumbered",
     [](Application& a) {
       // A step numbered 2 after step 0 is refused; the tests further down add the same step
       // numbered 1 and get past this rule.
       ProfileStep second = reference_step();
       second.local_index = 2;
       a.profile_tiles[0].steps.push_back(second);
     },
     "invalid tile profile plan"},
    {"plan_without_steps_is_valid", [](Application& a) { a.profile_tiles[0].steps.clear(); },
     nullptr},
    // Debug map.
    {"unbound_region_is_valid", [](Application&) {}, nullptr},
    {"region_on_missing_tile", [](Application& a) { a.debug_regions[0].physical_tile = 7; },
     "invalid package debug map"},
    {"region_of_size_0", [](Application& a) { a.debug_regions[0].size = 0; },
     "invalid package debug map"},
    {"region_end_wraps",
     [](Application& a) {
       // 0xfffffff8 + 8 = 2^32, which does not fit in 32 bits, so the region is refused.
       a.debug_regions[0].address = 0xfffffff8;
       a.debug_regions[0].size = 8;
     },
     "invalid package debug map"},
    {"region_ending_at_2_to_32_minus_1_is_valid",
     [](Application& a) {
       // 0xfffffff7 + 8 ends at 0xffffffff, which still fits in 32 bits.
       a.debug_regions[0].address = 0xfffffff7;
       a.debug_regions[0].size = 8;
     },
     nullptr},
    {"region_with_empty_name", [](Application& a) { a.debug_regions[0].name.clear(); },
     "invalid package debug map"},
    {"symbol_with_empty_name", [](Application& a) { a.debug_symbols[0].name.clear(); },
     "invalid package debug map"},
    {"plans_checked_before_debug_map",
     [](Application& a) {
       // The plan message wins over the empty symbol name, so plans come before the debug map.
       a.debug_symbols[0].name.clear();
       a.profile_tiles[0].physical_tile = 9;
     },
     "invalid tile profile plan"},
    // Enum values that no reader accepts.
    {"step_kind_outside_its_enumerators",
     [](Application& a) { a.profile_tiles[0].steps[0].kind = static_cast<StepKind>(9); },
     "tile 0 step 0 has unknown step kind 9"},
    {"exchange_activity_kind_outside_its_enumerators",
     [](Application& a) {
       // The bad kind sits in the step's second exchange activity, but the message names only the
       // step and the numeric kind.
       a.profile_tiles[0].steps[0].exchange_activities[1].kind =
           static_cast<ExchangeActivityKind>(3);
     },
     "tile 0 step 0 has unknown exchange activity kind 3"},
    {"misnumbering_after_an_unknown_kind_is_reported_first",
     [](Application& a) {
       // Step 0 has an unknown kind and step 5 follows it; the numbering message wins, so
       // numbering is checked over the whole plan before kinds are checked.
       a.profile_tiles[0].steps[0].kind = static_cast<StepKind>(9);
       ProfileStep second = reference_step();
       second.local_index = 5;
       a.profile_tiles[0].steps.push_back(second);
     },
     "invalid tile profile plan"},
    {"first_unknown_kind_of_a_plan_is_reported",
     [](Application& a) {
       // Adds steps 1 to 3 with kinds 0, 8 and 9; kind 0 is accepted, and step 2's kind 8 is the
       // first unknown one, so the scan stops before step 3's 9.
       for (std::uint32_t i = 1; i < 4; ++i) {
         ProfileStep step = reference_step();
         step.local_index = i;
         step.kind = static_cast<StepKind>(i == 1 ? 0 : 6 + i);
         a.profile_tiles[0].steps.push_back(step);
       }
     },
     "tile 0 step 2 has unknown step kind 8"},
    // Bindings.
    {"slice_in_window_is_valid",
     [](Application& a) { a.inputs = {binding("values", {on_tile(0, 0x4c000, 4)})}; }, nullptr},
    {"input_and_output_share_a_name",
     [](Application& a) {
       // Inputs and outputs share one name space, so a name used in both lists is a duplicate.
       a.inputs = {binding("values")};
       a.outputs = {binding("values")};
     },
     "empty or duplicate binding values"},
    {"first_repeated_binding_name_in_list_order_is_reported",
     [](Application& a) {
       // Inputs come before weights, giving b, a, a, b; a repeats at the third name, before b
       // repeats at the fourth, so a is reported.
       a.inputs = {binding("b"), binding("a")};
       a.weights = {binding("a"), binding("b")};
     },
     "empty or duplicate binding a"},
    {"empty_binding_name", [](Application& a) { a.weights = {binding("")}; },
     "empty or duplicate binding "},
    {"file_range_overflow_before_tile_memory",
     [](Application& a) { a.outputs = {binding("values", {on_tile(9, 0, 4, UINT64_MAX)})}; },
     "binding values file range overflows"},
    {"slice_on_missing_tile",
     [](Application& a) { a.inputs = {binding("values", {on_tile(1, 0x4c000, 4)})}; },
     "binding values references invalid tile memory"},
    {"slice_of_2_to_32_bytes",
     [](Application& a) { a.inputs = {binding("values", {on_tile(0, 0x4c000, 1ull << 32)})}; },
     "binding values slice is too large"},
    {"slice_address_wraps",
     [](Application& a) { a.inputs = {binding("values", {on_tile(0, 0xfffffffc, 8)})}; },
     "binding address overflow"},
    {"slice_past_window",
     [](Application& a) { a.weights = {binding("values", {on_tile(0, 0xe7ffc, 5)})}; },
     "binding values references invalid tile memory"},
    {"slice_ending_at_window_end_is_valid",
     [](Application& a) { a.weights = {binding("values", {on_tile(0, 0xe7ffc, 4)})}; }, nullptr},
    {"bindings_checked_before_host_exchange",
     [](Application& a) {
       // The empty binding name wins over the duplicated host exchange page.
       a.inputs = {binding("")};
       a.host_exchange.pages.push_back(a.host_exchange.pages[0]);
     },
     "empty or duplicate binding "},
    {"segment_failure_wins_over_host_exchange",
     [](Application& a) {
       // An out-of-window segment also wins over the duplicated page, so segments are checked
       // before host exchange.
       a.tiles[0].segments = {segment(0x100, 8)};
       a.host_exchange.pages.push_back(a.host_exchange.pages[0]);
     },
     "invalid segment on tile 0: address=0x100 end=0x108 memory_size=8 data_size=0"},
};

// Each instance is named from its case's name field, so a failure reads as, for example,
// Rules/Validation.ReportsTheFirstBrokenRule/duplicate_tile.
INSTANTIATE_TEST_SUITE_P(Rules, Validation, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

// Slices name tiles by id; ids numbered from zero and ids spread far apart are looked up in
// different ways, so both are checked at the edges of each.
TEST(Validation, SlicesMayNameEveryTileAndNoOther) {
  // The sets are ids from zero crossing 63, 64 and 65, a lone 63, a gap up to 5000, and the
  // largest 32-bit id with 7; the probes sit on and next to each of these edges.
  const std::vector<std::vector<std::uint32_t>> tile_sets = {
      {0, 1, 63, 64, 65}, {63}, {0, 5000}, {0xFFFFFFFF, 7}};
  const std::uint32_t probes[] = {0, 1, 7, 63, 64, 65, 127, 128, 4999, 5000, 0xFFFFFFFF};
  for (const auto& ids : tile_sets) {
    // Each tile is a copy of the minimal package's one tile with a new id, so the sets differ only
    // in their ids.
    Application app = minimal_package();
    const TileImage tile = app.tiles[0];
    app.tiles.clear();
    for (const std::uint32_t id : ids) {
      app.tiles.push_back(tile);
      app.tiles.back().physical_tile = id;
    }
    for (const std::uint32_t probe : probes) {
      app.inputs = {binding("values", {on_tile(probe, 0x4c000, 4)})};
      // The slice at 0x4c000 of 4 bytes lies inside the window, so only the tile id decides
      // whether the package is valid.
      const bool named = std::find(ids.begin(), ids.end(), probe) != ids.end();
      EXPECT_TRUE(outcome_is(app.validate(),
                             named ? nullptr : "binding values references invalid tile memory"))
          << "tile " << probe << " among " << ids.size() << " tiles from " << ids.front();
    }
  }
}

TEST(Validation, BrokenRulesAreLocatedByTheirPathInTheJsonForm) {
  // Each case pairs a change with the dotted path, with bracketed list indices, that
  // validate_locating must write; an empty path means the package as a whole.
  const struct {
    const char* name;
    std::function<void(Application&)> change;
    std::string where;
  } cases[] = {
      {"no tiles", [](Application& a) { a.tiles.clear(); }, ""},
      {"config write",
       [](Application& a) {
         // Index 2 repeats offset 4, so the path names the later write, not the first copy.
         a.device_config_writes = {{0, 1}, {4, 1}, {4, 2}};
       },
       "device_config_writes[2]"},
      {"unaligned before duplicate",
       [](Application& a) {
         // Index 1 is unaligned and index 2 is a duplicate; the first failing write in list order
         // is located.
         a.device_config_writes = {{4, 1}, {6, 1}, {4, 2}};
       },
       "device_config_writes[1]"},
      {"duplicate tile", [](Application& a) { a.tiles.push_back(a.tiles[0]); }, "tiles[1]"},
      {"segment outside the window",
       [](Application& a) { a.tiles[0].segments.push_back(segment(0x100, 8)); },
       "tiles[0].segments[1]"},
      {"overlap names the later segment",
       [](Application& a) {
         // Sorted, the ranges are 0x4c000..0x4c008, 0x4d000..0x4d010 and 0x4d008..0x4d010; the
         // overlapping pair sits at list indices 0 and 2, and the path names index 2, which is
         // later both in address and in list order.
         a.tiles[0].segments = {segment(0x4d000, 16), segment(0x4c000, 8), segment(0x4d008, 8)};
       },
       "tiles[0].segments[2]"},
      {"profile step", [](Application& a) { a.profile_tiles[0].physical_tile = 9; },
       "profile_tiles[0]"},
      {"step kind",
       [](Application& a) {
         // A second step, numbered 1 and otherwise valid, has an unknown exchange activity kind;
         // the path stops at the step and does not reach the activity.
         ProfileStep step = reference_step();
         step.local_index = 1;
         step.exchange_activities[0].kind = static_cast<ExchangeActivityKind>(4);
         a.profile_tiles[0].steps.push_back(step);
       },
       "profile_tiles[0].steps[1]"},
      {"binding file range",
       [](Application& a) {
         // y's file_offset of UINT64_MAX makes offset plus size overflow; the path names the
         // binding, inputs[1], not its slice.
         a.inputs = {binding("x"), binding("y", {on_tile(0, 0x4c000, 4, UINT64_MAX)})};
       },
       "inputs[1]"},
      {"debug region", [](Application& a) { a.debug_regions.push_back({.size = 0}); },
       "debug_regions[" + std::to_string(reference_package().debug_regions.size()) + "]"},
      {"binding slice",
       [](Application& a) {
         // A slice on tile 7, which the package lacks, is located down to the slice itself, unlike
         // the file range failure above.
         a.weights = {binding("w", {on_tile(0, 0x4c000, 4), on_tile(7, 0x4c000, 4)})};
       },
       "weights[0].slices[1]"},
      {"duplicate binding",
       [](Application& a) {
         a.inputs = {binding("x")};
         // The second x is met in outputs, after inputs, so the path names outputs[1].
         a.outputs = {binding("y"), binding("x")};
       },
       "outputs[1]"},
      {"host call batches", [](Application& a) { a.host_exchange.calls[0].input_batch_ends = {1}; },
       "host_exchange.calls[0].input_batch_ends"},
      {"host call slice",
       [](Application& a) { a.host_exchange.calls[0].outputs = {{.page = 9, .size = 4}}; },
       "host_exchange.calls[0].outputs[0]"},
  };
  for (const auto& c : cases) {
    Application app = reference_package();
    c.change(app);
    std::string where;
    const auto located = validate_locating(app, where);
    ASSERT_FALSE(located.has_value()) << c.name;
    // The error must equal validate's exactly, so locating never changes which rule is reported.
    EXPECT_EQ(located.error(), app.validate().error()) << c.name;
    EXPECT_EQ(where, c.where) << c.name;
  }
}

TEST(Validation, MinimalPackageIsValidAndValidateChangesNothing) {
  const Application app = minimal_package();
  EXPECT_TRUE(succeeds(app.validate()));
  // Besides being callable on a const package, validate leaves it equal to a freshly built one.
  EXPECT_EQ(app, minimal_package());
}

TEST(Validation, ManySegmentsOnOneTileAreCheckedWithoutPairwiseWork) {
  // 200,000 touching one-byte segments in reverse order: sorting finds the one overlap that
  // a late segment adds, and reports it between its sorted neighbours.
  Application app = minimal_package();
  auto& segments = app.tiles[0].segments;
  segments.clear();
  // One-byte segments from 0x4c000 + 199999 down to 0x4c000, all inside the window that ends at
  // 0xe8000; neighbours touch but never overlap, so validation succeeds.
  for (std::uint32_t i = 200000; i-- > 0;) segments.push_back(segment(0x4c000 + i, 1));
  EXPECT_TRUE(succeeds(app.validate()));
  // 1234 is 0x4d2, so this two-byte segment shares its start with the one-byte segment at 0x4c4d2;
  // the message lists the one-byte segment first.
  segments.push_back(segment(0x4c000 + 1234, 2));
  EXPECT_TRUE(fails_with(app.validate(),
                         "overlapping segments on tile 0: 0x4c4d2..0x4c4d3 and 0x4c4d2..0x4c4d4"));
}

}  // namespace
}  // namespace vyr_test
