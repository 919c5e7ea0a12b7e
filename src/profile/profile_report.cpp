// Application::profile_report: pairs each tile's profiling plan with the cycle counters its tile
// recorded in the "profile.cycles" output of a run.
//
// A tile's record holds one little-endian 32-bit counter value per step boundary: n + 1 values for
// n steps, value i starting step i and value i + 1 ending it.

#include "core/checked.hpp"
#include "core/failure.hpp"
#include "core/key_positions.hpp"
#include "core/little_endian.hpp"
#include "core/message_format.hpp"
#include "profile/plan_report.hpp"

namespace vyr_package {

namespace {

using detail::checked_add;
using detail::format_message;
using detail::load_le32;

// Each step boundary is one 32-bit counter, so a record's size and each counter's offset are
// multiples of these 4 bytes.
constexpr std::uint64_t kCounterBytes = 4;

// Indexes the binding's slices by their tile, so that each plan can find the position of its slice
// in binding.slices without scanning the list.
detail::KeyPositions<std::uint32_t> index_slices(const Binding& binding) {
  return detail::KeyPositions<std::uint32_t>(
      detail::keys_of(binding.slices, [](const RegionSlice& slice) { return slice.tile; }));
}

// The record's bytes in `output`, after checking its size and that it lies inside the buffer.
template <class Plan>
Result<std::span<const std::uint8_t>> locate_record(const Plan& plan, const RegionSlice& slice,
                                                    std::uint64_t binding_base,
                                                    std::span<const std::uint8_t> output) {
  // Plans hold fewer than 2^61 steps, so this product cannot wrap.
  const std::uint64_t expected = kCounterBytes * (std::uint64_t{plan.steps.size()} + 1);
  // A plan of 3 steps needs 4 counters, so 16 bytes. Any other size is rejected, which also keeps
  // every read in sample_tile inside the record.
  if (slice.size != expected) {
    return PackageError::invalid(
        format_message("cycle profile slice for tile {} has size {}, expected {}",
                       plan.physical_tile, slice.size, expected));
  }
  // The start is the binding's base plus the slice's file offset, and the end is the start plus
  // the size. Both sums are checked, so a wrapped sum cannot land back inside the buffer.
  const auto start = checked_add(binding_base, slice.file_offset);
  if (!start) return PackageError::invalid("profile output offset overflow");
  const auto end = checked_add(*start, slice.size);
  if (!end) return PackageError::invalid("profile output range overflow");
  // An end equal to output.size() is accepted: that record ends on the buffer's last byte.
  if (*end > output.size()) return PackageError::invalid("profile binding exceeds runtime output");
  return output.subspan(static_cast<std::size_t>(*start), static_cast<std::size_t>(slice.size));
}

// These overloads let sample_tile serve both kinds of plan. A record plan's step is passed through
// by reference, while a view's step is turned into a ProfileStep with to_record.
const ProfileStep& step_record(const ProfileStep& step) {
  return step;
}
ProfileStep step_record(ProfileStepView step) {
  return step.to_record();
}

template <class Plan>
TileProfile sample_tile(const Plan& plan, std::span<const std::uint8_t> record) {
  // Counter i is step i's start and counter i + 1 is its end. With counters 100, 150 and 400, the
  // samples are (100, 150) and (150, 400), stored as read with no difference taken here.
  TileProfile tile{.physical_tile = plan.physical_tile, .samples = {}};
  tile.samples.reserve(plan.steps.size());
  // Even a plan with no steps has a 4-byte record, so this read is in bounds, and the tile then
  // has no samples.
  std::uint32_t start = load_le32(record.data());
  for (std::size_t i = 0; i < plan.steps.size(); ++i) {
    const std::uint32_t end = load_le32(record.data() + kCounterBytes * (i + 1));
    tile.samples.push_back(
        CycleSample{.step = step_record(plan.steps[i]), .start_cycle = start, .end_cycle = end});
    start = end;
  }
  return tile;
}

}  // namespace

// Tiles appear in the order of `profile_tiles`. The first plan with no slice or with a bad record
// fails the whole call, and the tiles already sampled are dropped.
template <class Plan>
Result<ProfileReport> detail::profile_report(const Application& package,
                                             std::span<const Plan> profile_tiles,
                                             std::span<const std::uint8_t> output,
                                             std::uint64_t clock_hz) {
  return detail::memory_guarded("building a profile report", [&]() -> Result<ProfileReport> {
    auto cycles = package.output_binding(kProfileCyclesOutput);
    if (!cycles) return std::move(cycles).error();
    const auto slices = index_slices(cycles->binding);

    ProfileReport report{.clock_hz = clock_hz, .tiles = {}};
    report.tiles.reserve(profile_tiles.size());
    for (const Plan& plan : profile_tiles) {
      // The last slice naming a tile is the one that counts.
      const auto slice = slices.last_position(plan.physical_tile);
      // A plan whose tile has no slice in the cycles binding fails the report.
      if (!slice) {
        return PackageError::invalid(
            format_message("cycle profile has no slice for tile {}", plan.physical_tile));
      }
      auto record = locate_record(plan, cycles->binding.slices[*slice], cycles->base, output);
      if (!record) return std::move(record).error();
      report.tiles.push_back(sample_tile(plan, *record));
    }
    return report;
  });
}

// These instantiations match the extern declarations in plan_report.hpp, so other files use them
// without instantiating the template themselves.
template Result<ProfileReport> detail::profile_report(const Application&,
                                                      std::span<const TileProfilePlan>,
                                                      std::span<const std::uint8_t>, std::uint64_t);
template Result<ProfileReport> detail::profile_report(const Application&,
                                                      std::span<const TileProfilePlanView>,
                                                      std::span<const std::uint8_t>, std::uint64_t);

Result<ProfileReport> Application::profile_report(std::span<const std::uint8_t> output,
                                                  std::uint64_t clock_hz) const {
  // The application's own plans are records, and views reach the TileProfilePlanView instantiation
  // through detail::profile_report.
  return detail::profile_report(*this, std::span<const TileProfilePlan>(profile_tiles), output,
                                clock_hz);
}

}  // namespace vyr_package
