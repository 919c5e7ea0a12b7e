/*
 * Reads each package twice, into records through Application::read and in place through
 * PackageView::read, and reports through gtest expectations wherever the two disagree.
 * read_package is the entry point: after both reads succeed it converts the view back to records,
 * rebuilds the profile plans field by field through the view's accessors, and then passes the pair
 * to expect_same_tiles and expect_same_outputs. same_result is the shared comparison: the same
 * success or the same error first, then equal values when the type carries one. Mismatches are
 * reported rather than thrown, so the caller always gets Application::read's result back.
 */
#include "support/reading.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "support/fixtures.hpp"

namespace vyr_test {

namespace {

// The same value, or the same error.
template <class T>
::testing::AssertionResult same_result(const Result<T>& view, const Result<T>& records) {
  // Fails when one side succeeds and the other does not, or when both fail with errors that
  // compare unequal; each error goes through debug_text so the message shows what each reader
  // said.
  if (view.has_value() != records.has_value() ||
      (!view.has_value() && !(view.error() == records.error()))) {
    ::testing::AssertionResult failure = ::testing::AssertionFailure();
    failure << "view " << (view ? std::string("succeeded") : debug_text(view.error()))
            << ", records " << (records ? std::string("succeeded") : debug_text(records.error()));
    return failure;
  }
  // Result<void> has no value to compare, so agreeing on success is enough; `if constexpr` keeps
  // `*view` from being formed for void.
  if constexpr (!std::is_void_v<T>) {
    if (view.has_value() && !(*view == *records)) {
      return ::testing::AssertionFailure() << "view and records give different values";
    }
  }
  return ::testing::AssertionSuccess();
}

// Each image looks its tile up among all tiles, so packages of thousands of tiles compare the
// images of their first tiles only.
constexpr std::size_t kImagesCompared = 256;

void expect_same_tiles(const PackageView& view, const Application& app) {
  // Images are compared for the first 256 tiles in record order only; a 3,000-tile package checks
  // 256 of them.
  const std::size_t compared = std::min(app.tiles.size(), kImagesCompared);
  for (const TileImage& tile : std::span(app.tiles).first(compared)) {
    const std::uint32_t id = tile.physical_tile;
    const auto image = app.tile_image(id);
    EXPECT_TRUE(same_result(view.tile_image(id), image)) << "tile " << id;
    const auto geometry = app.tile_geometry(id);
    EXPECT_TRUE(same_result(view.tile_geometry(id), geometry)) << "tile " << id;
    // Without geometry there is no image size for the buffer, so only the agreement of the two
    // errors above is checked.
    if (!geometry) continue;
    // Filled with 0xa5 first, so a byte that tile_image_into leaves unwritten shows up as a
    // mismatch unless the built image also holds 0xa5 there.
    std::vector<std::uint8_t> buffer(geometry->image_size, 0xa5);
    EXPECT_TRUE(succeeds(view.tile_image_into(id, buffer)));
    EXPECT_EQ(buffer, *image) << "tile " << id;
  }
}

void expect_same_outputs(const PackageView& view, const Application& app) {
  // The largest end, base plus byte length, over the outputs the records find; one at base 0x100
  // of 0x300 bytes and one at 0 of 0x200 give 0x400.
  std::uint64_t output_bytes = 0;
  for (const Binding& output : app.outputs) {
    const auto from_records = app.output_binding(output.name);
    const auto from_view = view.output_binding(output.name);
    // ASSERT leaves only this helper: once one side finds the output and the other does not, the
    // comparisons below have nothing to match.
    ASSERT_EQ(from_view.has_value(), from_records.has_value()) << output.name;
    if (!from_records) continue;
    EXPECT_EQ(from_view->base, from_records->base);
    EXPECT_EQ(from_view->binding, from_records->binding);
    output_bytes = std::max(output_bytes, from_records->base + *output.byte_len());
  }
  // Random packages may claim outputs of any size; a shorter buffer is refused alike.
  const std::vector<std::uint8_t> run_output(std::min<std::uint64_t>(output_bytes, 1 << 20));
  for (const Binding& output : app.outputs) {
    const auto from_records = app.output_bytes(output.name, run_output);
    const auto from_view = view.output_bytes(output.name, run_output);
    EXPECT_TRUE(same_result(outcome(from_view), outcome(from_records))) << output.name;
    // Both results must point at the same bytes of run_output, so their data pointers are
    // compared, not only their contents.
    if (from_view && from_records) {
      EXPECT_EQ(from_view->data(), from_records->data()) << output.name;
      EXPECT_EQ(from_view->size(), from_records->size()) << output.name;
    }
  }
  EXPECT_TRUE(
      same_result(view.profile_report(run_output, 1000), app.profile_report(run_output, 1000)));
}

}  // namespace

// Both readers see the same bytes; outcome drops the values so the errors can be compared even
// though the two results hold different types.
Result<Application> read_package(std::span<const std::uint8_t> bytes) {
  auto records = Application::read(bytes);
  const auto view = PackageView::read(bytes);
  EXPECT_TRUE(same_result(outcome(view), outcome(records)));
  if (view && records) {
    EXPECT_TRUE(same_result(view->to_application(), records));
    // The plans in place and the records built from them on demand.
    std::vector<TileProfilePlan> in_place;
    // Rebuilding each plan through the step accessors checks that they agree with to_record, and
    // both with Application::read's profile_tiles.
    for (const TileProfilePlanView& plan : view->profile_plans()) {
      TileProfilePlan& out = in_place.emplace_back(TileProfilePlan{plan.physical_tile, {}});
      // Field by field, through the accessors.
      for (const ProfileStepView step : plan.steps) {
        ProfileStep& record = out.steps.emplace_back(
            ProfileStep{.local_index = step.local_index(),
                        .phase = step.phase(),
                        .epoch = step.epoch(),
                        .operation = std::string(step.operation()),
                        .kind = step.kind(),
                        .kernel = std::string(step.kernel()),
                        .metadata = {},
                        .exchange_activities = {},
                        .exchange_event_cycles = step.exchange_event_cycles()});
        for (std::size_t i = 0; i < step.metadata_count(); ++i)
          record.metadata.push_back(step.metadata(i).to_record());
        for (std::size_t i = 0; i < step.exchange_activity_count(); ++i)
          record.exchange_activities.push_back(step.exchange_activity(i));
      }
      EXPECT_EQ(out, plan.to_record());
    }
    EXPECT_EQ(in_place, records->profile_tiles);
    // The plans as the view's profile_tiles range yields them must also equal the records element
    // by element.
    EXPECT_TRUE(std::ranges::equal(view->profile_tiles(), records->profile_tiles));
    expect_same_tiles(*view, *records);
    expect_same_outputs(*view, *records);
  }
  // Returned even when a comparison failed, so the calling test can go on with the records.
  return records;
}

}  // namespace vyr_test
