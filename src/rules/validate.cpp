// Application::validate: one fixed sequence of stages, stopping at the first broken rule. The
// order of stages, of items within a stage and of checks within an item decides which message a
// package that breaks several rules reports.

#include <algorithm>
#include <string_view>
#include <utility>

#include "core/checked.hpp"
#include "core/failure.hpp"
#include "core/key_positions.hpp"
#include "core/message_format.hpp"
#include "rules/segment_rules.hpp"
#include "rules/validate_stages.hpp"
#include "wire/profile_step_codec.hpp"

namespace vyr_package {

using detail::checked_add;
using detail::format_message;
using detail::Hex;
using detail::KeyPositions;
using detail::keys_of;

namespace {

constexpr std::uint32_t kConfigWriteAlignment = 4;

using TileSet = KeyPositions<std::uint32_t>;
using AddressRange = std::pair<std::uint32_t, std::uint32_t>;  // [start, end)

Result<void> check_config_writes(const std::vector<DeviceConfigWrite>& writes) {
  const auto offsets = keys_of(writes, [](const DeviceConfigWrite& write) { return write.offset; });
  const bool unaligned = std::any_of(offsets.begin(), offsets.end(), [](std::uint32_t offset) {
    return offset % kConfigWriteAlignment != 0;
  });
  if (unaligned || KeyPositions<std::uint32_t>(offsets).first_repeat() != offsets.size()) {
    return PackageError::invalid("unaligned or duplicate device configuration write");
  }
  return {};
}

// Checks one segment and, when it occupies memory, records its range.
template <class Tile, class SegmentRecord>
Result<void> check_segment(const Tile& tile, const SegmentRecord& segment,
                           std::vector<AddressRange>& ranges) {
  const auto end = detail::segment_end(segment);
  if (!end) return std::move(end).error();
  if (segment.address < kTileMemoryBase || *end > kTileMemoryEnd ||
      segment.data.size() > segment.memory_size) {
    return detail::invalid_segment(tile, segment, *end);
  }
  if (segment.memory_size != 0) ranges.emplace_back(segment.address, *end);
  return {};
}

// Sorted by start, any overlap shows up between neighbours, so no pair is compared twice.
Result<void> check_overlaps(std::uint32_t physical_tile, std::vector<AddressRange>& ranges) {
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
Result<void> check_tiles(std::span<const Tile> tiles, const TileSet& tile_ids) {
  const std::size_t repeat = tile_ids.first_repeat();
  std::vector<AddressRange> ranges;
  for (std::size_t i = 0; i < tiles.size(); ++i) {
    const Tile& tile = tiles[i];
    if (i == repeat) {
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

bool steps_are_numbered(const std::vector<ProfileStep>& steps) {
  for (std::size_t i = 0; i < steps.size(); ++i) {
    if (steps[i].local_index != i) return false;
  }
  return true;
}

Result<void> check_profile_plans(const std::vector<TileProfilePlan>& plans,
                                 const TileSet& tile_ids) {
  const std::size_t repeat = TileSet(keys_of(plans, [](const TileProfilePlan& plan) {
                               return plan.physical_tile;
                             })).first_repeat();
  for (std::size_t i = 0; i < plans.size(); ++i) {
    if (!tile_ids.contains(plans[i].physical_tile) || i == repeat ||
        !steps_are_numbered(plans[i].steps)) {
      return PackageError::invalid("invalid tile profile plan");
    }
    for (const ProfileStep& step : plans[i].steps) {
      if (auto ok = detail::check_step_kinds(plans[i].physical_tile, step); !ok) return ok;
    }
  }
  return {};
}

bool region_is_valid(const DebugRegion& region, const TileSet& tile_ids) {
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

// Binding names are unique across inputs, outputs and weights, taken in that order.
class BindingChecker {
 public:
  BindingChecker(const TileSet& tile_ids, std::size_t repeated_name)
      : tile_ids_(tile_ids), repeated_name_(repeated_name) {}

  Result<void> check(const std::vector<Binding>& bindings) {
    for (const Binding& binding : bindings) {
      if (binding.name.empty() || next_++ == repeated_name_) {
        return PackageError::invalid(format_message("empty or duplicate binding {}", binding.name));
      }
      if (auto extent = binding.byte_len(); !extent) return std::move(extent).error();
      for (const RegionSlice& slice : binding.slices) {
        if (auto ok = check_binding_slice(binding, slice, tile_ids_); !ok) return ok;
      }
    }
    return {};
  }

 private:
  const TileSet& tile_ids_;
  std::size_t repeated_name_;  // the position of the first name that repeats an earlier one
  std::size_t next_ = 0;
};

Result<void> check_bindings(const Application& app, const TileSet& tile_ids) {
  const std::vector<const std::vector<Binding>*> lists = {&app.inputs, &app.outputs, &app.weights};
  std::vector<std::string_view> names;
  names.reserve(app.inputs.size() + app.outputs.size() + app.weights.size());
  for (const auto* bindings : lists) {
    for (const Binding& binding : *bindings) names.push_back(binding.name);
  }
  BindingChecker checker(tile_ids, KeyPositions<std::string_view>(names).first_repeat());
  for (const auto* bindings : lists) {
    if (auto ok = checker.check(*bindings); !ok) return ok;
  }
  return {};
}

template <class Tile>
Result<void> validate_stages(const Application& app, std::span<const Tile> tiles) {
  if (tiles.empty()) return PackageError::invalid("application has no tiles");
  if (auto ok = check_config_writes(app.device_config_writes); !ok) return ok;
  const TileSet tile_ids(keys_of(tiles, [](const Tile& tile) { return tile.physical_tile; }));
  if (auto ok = check_tiles(tiles, tile_ids); !ok) return ok;
  if (auto ok = check_profile_plans(app.profile_tiles, tile_ids); !ok) return ok;
  if (auto ok = check_debug_map(app, tile_ids); !ok) return ok;
  if (auto ok = check_bindings(app, tile_ids); !ok) return ok;
  return detail::validate_host_exchange(app.host_exchange);
}

}  // namespace

namespace detail {

template <class Tile>
Result<void> validate_package(const Application& package, std::span<const Tile> tiles) {
  return guarded("validating an application package",
                 [&] { take(validate_stages(package, tiles)); });
}

template Result<void> validate_package(const Application&, std::span<const TileImage>);
template Result<void> validate_package(const Application&, std::span<const TileView>);

}  // namespace detail

Result<void> Application::validate() const {
  return detail::validate_package(*this, std::span<const TileImage>(tiles));
}

}  // namespace vyr_package
