// Application::validate: one fixed sequence of stages, stopping at the first broken rule. The
// order of stages, of items within a stage and of checks within an item decides which message a
// package that breaks several rules reports.

#include <algorithm>
#include <string_view>
#include <unordered_set>
#include <utility>

#include "checked.hpp"
#include "message_format.hpp"
#include "validate_stages.hpp"

namespace vyr_package {

using detail::checked_add;
using detail::format_message;
using detail::Hex;

namespace {

// Every device configuration write offset must be a multiple of this; for example, 8 passes and 6
// fails.
constexpr std::uint32_t kConfigWriteAlignment = 4;

using TileSet = std::unordered_set<std::uint32_t>;
using AddressRange = std::pair<std::uint32_t, std::uint32_t>;  // [start, end)

// Stops at the first write that is unaligned or repeats an earlier offset, where insert's second
// is false for a repeat; both faults give the same message.
Result<void> check_config_writes(const std::vector<DeviceConfigWrite>& writes) {
  std::unordered_set<std::uint32_t> offsets;
  offsets.reserve(writes.size());
  for (const DeviceConfigWrite& write : writes) {
    if (write.offset % kConfigWriteAlignment != 0 || !offsets.insert(write.offset).second) {
      return PackageError::invalid("unaligned or duplicate device configuration write");
    }
  }
  return {};
}

// Checks one segment and, when it occupies memory, records its range.
template <class Tile, class SegmentRecord>
Result<void> check_segment(const Tile& tile, const SegmentRecord& segment,
                           std::vector<AddressRange>& ranges) {
  // The end is checked for overflow before the window test, because a wrapped end could appear to
  // lie inside the window.
  const auto end = checked_add(segment.address, segment.memory_size);
  if (!end) return PackageError::invalid("segment address overflow");
  // Data may be shorter than memory_size but never longer, and an end exactly equal to
  // kTileMemoryEnd is allowed.
  if (segment.address < kTileMemoryBase || *end > kTileMemoryEnd ||
      segment.data.size() > segment.memory_size) {
    return PackageError::invalid(format_message(
        "invalid segment on tile {}: address=0x{} end=0x{} memory_size={} data_size={}",
        tile.physical_tile, Hex{segment.address}, Hex{*end}, segment.memory_size,
        segment.data.size()));
  }
  // Zero-sized segments take no memory, so they join no range and can never overlap another
  // segment.
  if (segment.memory_size != 0) ranges.emplace_back(segment.address, *end);
  return {};
}

// Sorted by start, any overlap shows up between neighbours, so no pair is compared twice.
Result<void> check_overlaps(std::uint32_t physical_tile, std::vector<AddressRange>& ranges) {
  // Pairs sort by start, then by end; for example, [0x100,0x180) and [0x140,0x200) become
  // neighbours, and 0x140 < 0x180 reports them.
  std::sort(ranges.begin(), ranges.end());
  const auto overlap = std::adjacent_find(ranges.begin(), ranges.end(),
                                          [](const AddressRange& lower, const AddressRange& next) {
                                            return next.first < lower.second;
                                          });
  if (overlap == ranges.end()) return {};
  const AddressRange& next = *std::next(overlap);
  return PackageError::invalid(
      format_message("overlapping segments on tile {}: 0x{}..0x{} and 0x{}..0x{}", physical_tile,
                     Hex{overlap->first}, Hex{overlap->second}, Hex{next.first}, Hex{next.second}));
}

template <class Tile>
Result<void> check_tiles(std::span<const Tile> tiles, TileSet& tile_ids) {
  tile_ids.reserve(tiles.size());
  std::vector<AddressRange> ranges;
  for (const Tile& tile : tiles) {
    // A repeated tile is reported as a duplicate before its segments are checked, even if those
    // segments are also bad.
    if (!tile_ids.insert(tile.physical_tile).second) {
      return PackageError::invalid(
          format_message("duplicate physical tile {}", tile.physical_tile));
    }
    ranges.clear();
    ranges.reserve(tile.segments.size());
    for (const auto& segment : tile.segments) {
      if (auto ok = check_segment(tile, segment, ranges); !ok) return ok;
    }
    if (auto ok = check_overlaps(tile.physical_tile, ranges); !ok) return ok;
  }
  return {};
}

// Each step's local_index must equal its position (0, 1, 2, ...), and an empty plan passes.
bool steps_are_numbered(const std::vector<ProfileStep>& steps) {
  for (std::size_t i = 0; i < steps.size(); ++i) {
    if (steps[i].local_index != i) return false;
  }
  return true;
}

Result<void> check_profile_plans(const std::vector<TileProfilePlan>& plans,
                                 const TileSet& tile_ids) {
  TileSet profiled;
  profiled.reserve(plans.size());
  for (const TileProfilePlan& plan : plans) {
    // A plan must name a known tile, be the only plan for that tile and have numbered steps; all
    // three faults share one message.
    if (!tile_ids.contains(plan.physical_tile) || profiled.contains(plan.physical_tile) ||
        !steps_are_numbered(plan.steps)) {
      return PackageError::invalid("invalid tile profile plan");
    }
    profiled.insert(plan.physical_tile);
  }
  return {};
}

bool region_is_valid(const DebugRegion& region, const TileSet& tile_ids) {
  // A region needs a name, a nonzero size, an end that does not overflow, and either the
  // unbound-tile marker or a known tile.
  return !region.name.empty() && region.size != 0 &&
         checked_add(region.address, region.size).has_value() &&
         (region.physical_tile == kUnboundDebugRegionTile ||
          tile_ids.contains(region.physical_tile));
}

Result<void> check_debug_map(const Application& app, const TileSet& tile_ids) {
  const bool valid =
      std::none_of(app.debug_symbols.begin(), app.debug_symbols.end(),
                   [](const DebugSymbol& symbol) { return symbol.name.empty(); }) &&
      std::all_of(app.debug_regions.begin(), app.debug_regions.end(),
                  [&](const DebugRegion& region) { return region_is_valid(region, tile_ids); });
  if (!valid) return PackageError::invalid("invalid package debug map");
  return {};
}

Result<void> check_binding_slice(const Binding& binding, const RegionSlice& slice,
                                 const TileSet& tile_ids) {
  // Sizes wider than 32 bits are refused before the narrowing cast below could truncate them.
  if (slice.size > UINT32_MAX) {
    return PackageError::invalid(format_message("binding {} slice is too large", binding.name));
  }
  const auto end = checked_add(slice.tile_address, static_cast<std::uint32_t>(slice.size));
  if (!end) return PackageError::invalid("binding address overflow");
  if (!tile_ids.contains(slice.tile) || slice.tile_address < kTileMemoryBase ||
      *end > kTileMemoryEnd) {
    return PackageError::invalid(
        format_message("binding {} references invalid tile memory", binding.name));
  }
  return {};
}

// One checker is shared across all three binding lists, so names_ makes each name unique across
// inputs, outputs and weights, not only within one list.
class BindingChecker {
 public:
  BindingChecker(const TileSet& tile_ids, std::size_t binding_count) : tile_ids_(tile_ids) {
    names_.reserve(binding_count);
  }

  Result<void> check(const std::vector<Binding>& bindings) {
    for (const Binding& binding : bindings) {
      // names_ holds string_views into the bindings' names, so the checker must not outlive the
      // Application it checks.
      if (binding.name.empty() || !names_.insert(binding.name).second) {
        return PackageError::invalid(format_message("empty or duplicate binding {}", binding.name));
      }
      // The binding's total byte length must be computable before its slices are checked one by
      // one.
      if (auto extent = binding.byte_len(); !extent) return std::move(extent).error();
      for (const RegionSlice& slice : binding.slices) {
        if (auto ok = check_binding_slice(binding, slice, tile_ids_); !ok) return ok;
      }
    }
    return {};
  }

 private:
  const TileSet& tile_ids_;
  std::unordered_set<std::string_view> names_;
};

Result<void> check_bindings(const Application& app, const TileSet& tile_ids) {
  BindingChecker checker(tile_ids, app.inputs.size() + app.outputs.size() + app.weights.size());
  // The lists are taken as inputs, then outputs, then weights, so a name repeated across lists is
  // reported at its later occurrence.
  for (const auto* bindings : {&app.inputs, &app.outputs, &app.weights}) {
    if (auto ok = checker.check(*bindings); !ok) return ok;
  }
  return {};
}

}  // namespace

namespace detail {

template <class Tile>
Result<void> validate_package(const Application& package, std::span<const Tile> tiles) {
  // Tiles must pass before plans, the debug map and bindings, because those stages look ids up in
  // the tile_ids that check_tiles builds.
  if (tiles.empty()) return PackageError::invalid("application has no tiles");
  if (auto ok = check_config_writes(package.device_config_writes); !ok) return ok;
  TileSet tile_ids;
  if (auto ok = check_tiles(tiles, tile_ids); !ok) return ok;
  if (auto ok = check_profile_plans(package.profile_tiles, tile_ids); !ok) return ok;
  if (auto ok = check_debug_map(package, tile_ids); !ok) return ok;
  if (auto ok = check_bindings(package, tile_ids); !ok) return ok;
  // Host exchange runs last because it assumes every earlier stage has passed.
  return validate_host_exchange(package.host_exchange);
}

// Instantiated for records and for views; the segment checks read only data.size(), so both tile
// types work with the same code.
template Result<void> validate_package(const Application&, std::span<const TileImage>);
template Result<void> validate_package(const Application&, std::span<const TileView>);

}  // namespace detail

Result<void> Application::validate() const {
  return detail::validate_package(*this, std::span<const TileImage>(tiles));
}

}  // namespace vyr_package
