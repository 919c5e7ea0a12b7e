/*
 * These tests check the host exchange rules of Application::validate. Each RuleCase edits the
 * valid run_package and expects the first broken rule's message, or success when the message is
 * null. Because several cases break two rules at once, they also fix the order of the checks: the
 * page table, then the command word, then each call in list order with invocations, batch
 * boundaries, input slices and output slices. The HostBatchEnds tests call
 * validate_host_batch_ends directly on boundary lists.
 */
#include <functional>

#include "support/fixtures.hpp"

namespace vyr_test {
namespace {

constexpr std::uint64_t kMax64 = UINT64_MAX;

// One page of 0x1000 bytes and the call "run" whose one input ends exactly at the page's end,
// as does the command word.
Application run_package() {
  // The 4-byte command word and the 4-byte input both sit at 0xffc, ending exactly at the page's
  // end. A page offset of 0xffd therefore breaks a rule by a single byte.
  Application app = minimal_package();
  app.host_exchange = HostExchange{
      .startup_mark = 0,
      .command_page = 0,
      .command_offset = 0xffc,
      .pages = {{.index = 0, .size = 0x1000}},
      .attach_order = {0},
      .calls = {HostCall{.name = "run",
                         .command = 1,
                         .phases = 2,
                         .inputs = {{.page = 0, .page_offset = 0xffc, .file_offset = 0, .size = 4}},
                         .outputs = {},
                         .invocations = 1,
                         .input_batch_ends = {1},
                         .output_batch_ends = {}}},
  };
  return app;
}

// This returns a reference so that each case edits the package's own call.
HostCall& run_call(Application& app) {
  return app.host_exchange.calls[0];
}

class HostExchangeRules : public ::testing::TestWithParam<RuleCase> {};

// Each case starts from a fresh package, so no edit carries over into the next case.
TEST_P(HostExchangeRules, ReportsTheFirstBrokenRule) {
  Application app = run_package();
  GetParam().change(app);
  EXPECT_TRUE(outcome_is(app.validate(), GetParam().message));
}

// The kMax64 - 3 cases place a 4-byte range whose end wraps past 2^64 to 0. They must still be
// refused, even though the wrapped end looks as if it lies inside the page.
const RuleCase kCases[] = {
    {"run_package_is_valid", [](Application&) {}, nullptr},
    {"empty_exchange_ignores_command_word",
     [](Application& a) {
       // With no pages and no calls the command word is not checked at all, so page 9 at the
       // largest offset passes.
       a.host_exchange = HostExchange{};
       a.host_exchange.command_page = 9;
       a.host_exchange.command_offset = kMax64;
     },
     nullptr},
    {"batched_reference_exchange_is_valid",
     [](Application& a) { a.host_exchange = batched_host_exchange(); }, nullptr},
    {"pages_share_an_index",
     [](Application& a) { a.host_exchange.pages.push_back({.index = 0, .size = 1}); },
     "invalid host page table"},
    {"attach_order_names_missing_page", [](Application& a) { a.host_exchange.attach_order = {5}; },
     "invalid host page table"},
    {"attach_order_repeats_or_omits_pages",
     [](Application& a) {
       // An order that repeats page 0 and omits page 1 still passes, because only a page missing
       // from the table breaks the rule.
       a.host_exchange.pages.push_back({.index = 1, .size = 1});
       a.host_exchange.attach_order = {0, 0};
     },
     nullptr},
    {"command_word_past_page", [](Application& a) { a.host_exchange.command_offset = 0xffd; },
     "invalid host startup protocol"},
    {"command_word_offset_wraps_by_one",
     [](Application& a) { a.host_exchange.command_offset = kMax64 - 3; },
     "invalid host startup protocol"},
    {"command_word_offset_max", [](Application& a) { a.host_exchange.command_offset = kMax64; },
     "invalid host startup protocol"},
    {"command_page_missing", [](Application& a) { a.host_exchange.command_page = 3; },
     "invalid host startup protocol"},
    {"page_table_checked_before_command_word",
     [](Application& a) {
       // With both the page table and the command page broken, the page table is reported.
       a.host_exchange.attach_order = {5};
       a.host_exchange.command_page = 3;
     },
     "invalid host page table"},
    {"slice_past_page", [](Application& a) { run_call(a).inputs[0].page_offset = 0xffd; },
     "host call run has an invalid slice range"},
    {"slice_page_range_wraps_by_one",
     [](Application& a) { run_call(a).inputs[0].page_offset = kMax64 - 3; },
     "host call run has an invalid slice range"},
    {"slice_page_offset_max", [](Application& a) { run_call(a).inputs[0].page_offset = kMax64; },
     "host call run has an invalid slice range"},
    {"slice_file_range_wraps",
     [](Application& a) { run_call(a).inputs[0].file_offset = kMax64 - 3; },
     "host call run has an invalid slice range"},
    {"empty_slice_at_page_end_is_valid",
     [](Application& a) {
       // An empty slice starting at 0x1000 ends at 0x1000, the page size, which is within the
       // page.
       run_call(a).inputs[0].page_offset = 0x1000;
       run_call(a).inputs[0].size = 0;
     },
     nullptr},
    {"no_invocations", [](Application& a) { run_call(a).invocations = 0; },
     "host call run has no invocations"},
    {"missing_page", [](Application& a) { run_call(a).inputs[0].page = 7; },
     "host call run references missing page"},
    {"invocations_before_boundaries",
     [](Application& a) {
       // Zero invocations is reported before the batch boundaries that this edit also empties.
       run_call(a).invocations = 0;
       run_call(a).input_batch_ends = {};
     },
     "host call run has no invocations"},
    {"boundaries_before_slices",
     [](Application& a) {
       // Boundary 2 is past the call's one input slice, and it is reported before the slice's
       // missing page.
       run_call(a).input_batch_ends = {2};
       run_call(a).inputs[0].page = 7;
     },
     "host call run has invalid input batch boundary 2"},
    {"output_boundaries_before_input_slices",
     [](Application& a) {
       run_call(a).output_batch_ends = {1};
       run_call(a).inputs[0].page = 7;
     },
     "host call run has invalid output batch boundary 1"},
    {"inputs_examined_before_outputs",
     [](Application& a) {
       // The output slice names a missing page, but the input slice's range error is the one
       // reported.
       run_call(a).outputs = {{.page = 9, .page_offset = 0, .file_offset = 0, .size = 1}};
       run_call(a).output_batch_ends = {1};
       run_call(a).inputs[0].page_offset = 0xffd;
     },
     "host call run has an invalid slice range"},
    {"calls_in_list_order",
     [](Application& a) {
       // The second call's zero invocations goes unreported, because the first call's missing page
       // is found first.
       HostCall second = run_call(a);
       second.name = "second";
       second.invocations = 0;
       a.host_exchange.calls.push_back(second);
       run_call(a).inputs[0].page = 8;
     },
     "host call run references missing page"},
};

// Test names come from the case names, so a failure points at its rule.
INSTANTIATE_TEST_SUITE_P(Rules, HostExchangeRules, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

struct BatchCase {
  std::vector<std::uint32_t> ends;
  std::size_t slice_count;
  const char* message;
};

// Boundaries must be above 0, strictly increasing and at most the slice count, and the last must
// equal the count. An empty list passes only when there are no slices, so {1} covers 1 of 2, and
// {0, 2}, {1, 1, 2} and {3} are each refused at the quoted boundary.
TEST(HostBatchEnds, BoundariesAreStrictlyIncreasingAndCoverEverySlice) {
  HostCall call = batched_host_exchange().calls[0];
  const BatchCase cases[] = {
      {{1, 2}, 2, nullptr},
      {{2}, 2, nullptr},
      {{}, 0, nullptr},
      {{1}, 2, "host call batched input batches cover 1 of 2 slices"},
      {{}, 2, "host call batched input batches cover 0 of 2 slices"},
      {{0, 2}, 2, "host call batched has invalid input batch boundary 0"},
      {{1, 1, 2}, 2, "host call batched has invalid input batch boundary 1"},
      {{3}, 2, "host call batched has invalid input batch boundary 3"},
  };
  for (const BatchCase& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.ends));
    const auto result = validate_host_batch_ends(call, "input", c.ends, c.slice_count);
    EXPECT_TRUE(outcome_is(result, c.message));
  }
}

TEST(HostBatchEnds, CallableOnItsOwnWithAnyDirection) {
  const HostCall call{.name = "explicit-batches"};
  // The direction text is only used in the message, so the same rules apply to inputs and outputs.
  EXPECT_TRUE(fails_with(validate_host_batch_ends(call, "input", {}, 1),
                         "host call explicit-batches input batches cover 0 of 1 slices"));
  EXPECT_TRUE(fails_with(validate_host_batch_ends(call, "output", {}, 1),
                         "host call explicit-batches output batches cover 0 of 1 slices"));
  EXPECT_TRUE(succeeds(validate_host_batch_ends(call, "input", {}, 0)));
  // A boundary of UINT32_MAX that covers UINT32_MAX slices is accepted at the very top of its
  // range.
  const std::vector<std::uint32_t> max_end = {UINT32_MAX};
  EXPECT_TRUE(succeeds(validate_host_batch_ends(call, "input", max_end, UINT32_MAX)));
}

}  // namespace
}  // namespace vyr_test
