// Application::validate: one fixed sequence of stages, stopping at the first broken rule. The
// order of stages, of items within a stage and of checks within an item decides which message a
// package that breaks several rules reports.

#include <algorithm>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <utility>

#include "core/checked.hpp"
#include "core/failure.hpp"
#include "core/key_positions.hpp"
#include "core/message_format.hpp"
#include "rules/segment_rules.hpp"
#include "rules/validate_stages.hpp"
#include "vyr_package/json_form.hpp"
#include "wire/profile_step_codec.hpp"

namespace vyr_package {

using detail::checked_add;
using detail::format_message;
using detail::Hex;
using detail::KeyPositions;
using detail::keys_of;

namespace {

constexpr std::uint32_t kConfigWriteAlignment = 4;

// The package's tile ids: their positions, for repeats, and a bitmap for membership, which is
// asked once per binding slice (hundreds of thousands), where bisection costs a branch miss a
// step. The bitmap is made only when it takes no more words than there are tiles (tiles are
// numbered from zero in practice), so that chosen ids cannot make it large.
class TileSet {
 public:
  explicit TileSet(const std::vector<std::uint32_t>& ids) : positions_(ids) {
    const auto largest = std::max_element(ids.begin(), ids.end());
    if (largest == ids.end() || *largest / 64 >= ids.size()) return;
    bits_.resize(*largest / 64 + 1);
    for (const std::uint32_t id : ids) bits_[id / 64] |= std::uint64_t{1} << (id % 64);
  }
  std::size_t first_repeat() const { return positions_.first_repeat(); }
  bool contains(std::uint32_t id) const {
    if (bits_.empty()) return positions_.contains(id);
    return id / 64 < bits_.size() && (bits_[id / 64] >> (id % 64) & 1) != 0;
  }

 private:
  KeyPositions<std::uint32_t> positions_;
  std::vector<std::uint64_t> bits_;
};
// [start, end) and the segment's position in its tile.
using AddressRange = std::tuple<std::uint32_t, std::uint32_t, std::size_t>;

// `where` receives the path of the item that breaks a rule, in the JSON form's names, so that a
// package written by hand can be mended where it is wrong; it is left alone when all is well.
std::string at(std::string_view list, std::size_t index) {
  return std::string(list) + "[" + std::to_string(index) + "]";
}

Result<void> check_config_writes(const std::vector<DeviceConfigWrite>& writes, std::string& where) {
  const auto offsets = keys_of(writes, [](const DeviceConfigWrite& write) { return write.offset; });
  const auto unaligned = std::find_if(offsets.begin(), offsets.end(), [](std::uint32_t offset) {
    return offset % kConfigWriteAlignment != 0;
  });
  const std::size_t repeat = KeyPositions<std::uint32_t>(offsets).first_repeat();
  const auto first = std::min(static_cast<std::size_t>(unaligned - offsets.begin()), repeat);
  if (first != offsets.size()) {
    where = at("device_config_writes", first);
    return PackageError::invalid("unaligned or duplicate device configuration write");
  }
  return {};
}

// Checks one segment and, when it occupies memory, records its range.
template <class Tile, class SegmentRecord>
Result<void> check_segment(const Tile& tile, const SegmentRecord& segment, std::size_t position,
                           std::vector<AddressRange>& ranges) {
  const auto end = detail::segment_end(segment);
  if (!end) return std::move(end).error();
  if (segment.address < kTileMemoryBase || *end > kTileMemoryEnd ||
      segment.data.size() > segment.memory_size) {
    return detail::invalid_segment(tile, segment, *end);
  }
  if (segment.memory_size != 0) ranges.emplace_back(segment.address, *end, position);
  return {};
}

// Sorted by start, any overlap shows up between neighbours, so no pair is compared twice.
// `overlapping` receives the position of the later-placed segment of an overlapping pair.
Result<void> check_overlaps(std::uint32_t physical_tile, std::vector<AddressRange>& ranges,
                            std::size_t& overlapping) {
  std::sort(ranges.begin(), ranges.end());
  const auto overlap = std::adjacent_find(ranges.begin(), ranges.end(),
                                          [](const AddressRange& lower, const AddressRange& next) {
                                            return std::get<0>(next) < std::get<1>(lower);
                                          });
  if (overlap == ranges.end()) return {};
  const auto& [start, end, position] = *overlap;
  const auto& [next_start, next_end, next_position] = *std::next(overlap);
  overlapping = std::max(position, next_position);
  return PackageError::invalid(
      format_message("overlapping segments on tile {}: 0x{}..0x{} and 0x{}..0x{}", physical_tile,
                     Hex{start}, Hex{end}, Hex{next_start}, Hex{next_end}));
}

template <class Tile>
Result<void> check_tiles(std::span<const Tile> tiles, const TileSet& tile_ids, std::string& where) {
  const std::size_t repeat = tile_ids.first_repeat();
  std::vector<AddressRange> ranges;
  for (std::size_t i = 0; i < tiles.size(); ++i) {
    const Tile& tile = tiles[i];
    where = at("tiles", i);
    if (i == repeat) {
      return PackageError::invalid(
          format_message("duplicate physical tile {}", tile.physical_tile));
    }
    ranges.clear();
    ranges.reserve(tile.segments.size());
    for (std::size_t j = 0; j < tile.segments.size(); ++j) {
      if (auto ok = check_segment(tile, tile.segments[j], j, ranges); !ok) {
        where += at(".segments", j);
        return ok;
      }
    }
    std::size_t overlapping = 0;
    if (auto ok = check_overlaps(tile.physical_tile, ranges, overlapping); !ok) {
      where += at(".segments", overlapping);
      return ok;
    }
  }
  where.clear();
  return {};
}

// What one pass over a plan's steps finds: whether they are numbered 0, 1, 2, ..., and the
// first step with an unknown kind (when kinds are checked). Steps lie a cache line or more
// apart, so one pass rather than two matters at hundreds of thousands of them.
struct StepFaults {
  bool numbered = true;
  std::optional<std::size_t> unknown_kind;
};

StepFaults step_faults(const TileProfilePlan& plan, detail::StepKinds kinds) {
  detail::PlanCheck check{.physical_tile = plan.physical_tile};
  std::optional<std::size_t> unknown_kind;
  const bool check_kinds = kinds == detail::StepKinds::Check;
  for (std::size_t i = 0; i < plan.steps.size(); ++i) {
    const ProfileStep& step = plan.steps[i];
    check.note_step(i, step.local_index);
    if (check_kinds && !unknown_kind && !detail::step_kinds_known(step)) unknown_kind = i;
  }
  return {.numbered = check.numbered, .unknown_kind = unknown_kind};
}

// A reader found the numbering of the plans it read, and checked their kinds as it went.
StepFaults step_faults(const detail::PlanCheck& plan, detail::StepKinds) {
  return {.numbered = plan.numbered, .unknown_kind = std::nullopt};
}

template <class Plan>
Result<void> check_profile_plans(std::span<const Plan> plans, const TileSet& tile_ids,
                                 detail::StepKinds kinds, std::string& where) {
  const auto tile_of = [](const Plan& plan) { return plan.physical_tile; };
  const std::size_t repeat = KeyPositions<std::uint32_t>(keys_of(plans, tile_of)).first_repeat();
  for (std::size_t i = 0; i < plans.size(); ++i) {
    const StepFaults faults = step_faults(plans[i], kinds);
    if (!tile_ids.contains(plans[i].physical_tile) || i == repeat || !faults.numbered) {
      where = at("profile_tiles", i);
      return PackageError::invalid("invalid tile profile plan");
    }
    if constexpr (std::is_same_v<Plan, TileProfilePlan>) {
      if (faults.unknown_kind) {
        const std::size_t k = *faults.unknown_kind;
        if (auto ok = detail::check_step_kinds(plans[i].physical_tile, plans[i].steps[k]); !ok) {
          where = at("profile_tiles", i) + at(".steps", k);
          return ok;
        }
      }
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

Result<void> check_debug_map(const Application& app, const TileSet& tile_ids, std::string& where) {
  const auto symbol = std::find_if(app.debug_symbols.begin(), app.debug_symbols.end(),
                                   [](const DebugSymbol& symbol) { return symbol.name.empty(); });
  const auto region =
      std::find_if(app.debug_regions.begin(), app.debug_regions.end(),
                   [&](const DebugRegion& region) { return !region_is_valid(region, tile_ids); });
  if (symbol != app.debug_symbols.end()) {
    where = at("debug_symbols", static_cast<std::size_t>(symbol - app.debug_symbols.begin()));
  } else if (region != app.debug_regions.end()) {
    where = at("debug_regions", static_cast<std::size_t>(region - app.debug_regions.begin()));
  } else {
    return {};
  }
  return PackageError::invalid("invalid package debug map");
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

  Result<void> check(std::string_view list, const std::vector<Binding>& bindings,
                     std::string& where) {
    // The path is written only for a binding that fails: there are tens of thousands.
    for (std::size_t i = 0; i < bindings.size(); ++i) {
      const Binding& binding = bindings[i];
      if (binding.name.empty() || next_++ == repeated_name_) {
        where = at(list, i);
        return PackageError::invalid(format_message("empty or duplicate binding {}", binding.name));
      }
      if (auto extent = binding.byte_len(); !extent) {
        where = at(list, i);
        return std::move(extent).error();
      }
      for (std::size_t k = 0; k < binding.slices.size(); ++k) {
        if (auto ok = check_binding_slice(binding, binding.slices[k], tile_ids_); !ok) {
          where = at(list, i) + at(".slices", k);
          return ok;
        }
      }
    }
    where.clear();
    return {};
  }

 private:
  const TileSet& tile_ids_;
  std::size_t repeated_name_;  // the position of the first name that repeats an earlier one
  std::size_t next_ = 0;
};

Result<void> check_bindings(const Application& app, const TileSet& tile_ids, std::string& where) {
  const std::pair<std::string_view, const std::vector<Binding>*> lists[] = {
      {"inputs", &app.inputs}, {"outputs", &app.outputs}, {"weights", &app.weights}};
  std::vector<std::string_view> names;
  names.reserve(app.inputs.size() + app.outputs.size() + app.weights.size());
  for (const auto& [list, bindings] : lists) {
    for (const Binding& binding : *bindings) names.push_back(binding.name);
  }
  BindingChecker checker(tile_ids, KeyPositions<std::string_view>(names).first_repeat());
  for (const auto& [list, bindings] : lists) {
    if (auto ok = checker.check(list, *bindings, where); !ok) return ok;
  }
  return {};
}

template <class Tile, class Plan>
Result<void> validate_stages(const Application& app, std::span<const Tile> tiles,
                             std::span<const Plan> plans, detail::StepKinds kinds,
                             std::string& where) {
  if (tiles.empty()) return PackageError::invalid("application has no tiles");
  if (auto ok = check_config_writes(app.device_config_writes, where); !ok) return ok;
  const TileSet tile_ids(keys_of(tiles, [](const Tile& tile) { return tile.physical_tile; }));
  if (auto ok = check_tiles(tiles, tile_ids, where); !ok) return ok;
  if (auto ok = check_profile_plans(plans, tile_ids, kinds, where); !ok) return ok;
  if (auto ok = check_debug_map(app, tile_ids, where); !ok) return ok;
  if (auto ok = check_bindings(app, tile_ids, where); !ok) return ok;
  return detail::validate_host_exchange(app.host_exchange, where);
}

}  // namespace

namespace detail {

template <class Tile, class Plan>
Result<void> validate_package(const Application& package, std::span<const Tile> tiles,
                              std::span<const Plan> plans, StepKinds kinds, std::string& where) {
  return guarded("validating an application package",
                 [&] { take(validate_stages(package, tiles, plans, kinds, where)); });
}

template <class Tile, class Plan>
Result<void> validate_package(const Application& package, std::span<const Tile> tiles,
                              std::span<const Plan> plans, StepKinds kinds) {
  std::string where;
  return validate_package(package, tiles, plans, kinds, where);
}

template <class Tile>
Result<void> validate_package(const Application& package, std::span<const Tile> tiles) {
  return validate_package(package, tiles, std::span<const TileProfilePlan>(package.profile_tiles),
                          StepKinds::Check);
}

template Result<void> validate_package(const Application&, std::span<const TileImage>);
template Result<void> validate_package(const Application&, std::span<const TileView>);
template Result<void> validate_package(const Application&, std::span<const TileImage>,
                                       std::span<const TileProfilePlan>, StepKinds);
template Result<void> validate_package(const Application&, std::span<const TileImage>,
                                       std::span<const PlanCheck>, StepKinds);
template Result<void> validate_package(const Application&, std::span<const TileView>,
                                       std::span<const PlanCheck>, StepKinds);

}  // namespace detail

Result<void> Application::validate() const {
  return detail::validate_package(*this, std::span<const TileImage>(tiles));
}

Result<void> validate_locating(const Application& package, std::string& where) {
  where.clear();
  return detail::validate_package(package, std::span<const TileImage>(package.tiles),
                                  std::span<const TileProfilePlan>(package.profile_tiles),
                                  detail::StepKinds::Check, where);
}

}  // namespace vyr_package
