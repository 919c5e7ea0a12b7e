#pragma once

#include <span>
#include <string>

#include "vyr_package/application.hpp"
#include "vyr_package/view.hpp"
#include "wire/plan_views.hpp"

namespace vyr_package::detail {

// Every rule of Application::validate, with the tiles passed apart from the rest of the package
// so that a view's tiles, whose segment data lies in the package's bytes, are checked by the same
// code; `package.tiles` is not read.
template <class Tile>
Result<void> validate_package(const Application& package, std::span<const Tile> tiles);
extern template Result<void> validate_package(const Application&, std::span<const TileImage>);
extern template Result<void> validate_package(const Application&, std::span<const TileView>);

// Whether the steps' kinds still need checking: a reader checks each kind as it decodes it.
enum class StepKinds { Check, AlreadyChecked };

// validate_package with the plans passed apart as well, as records or as what a reader found of
// them (PlanCheck, whose kinds the reader checked), so that every reader's plans are checked by
// the same code; `package.profile_tiles` is not read.
template <class Tile, class Plan>
Result<void> validate_package(const Application& package, std::span<const Tile> tiles,
                              std::span<const Plan> plans, StepKinds kinds);
extern template Result<void> validate_package(const Application&, std::span<const TileImage>,
                                              std::span<const TileProfilePlan>, StepKinds);
extern template Result<void> validate_package(const Application&, std::span<const TileImage>,
                                              std::span<const PlanCheck>, StepKinds);
extern template Result<void> validate_package(const Application&, std::span<const TileView>,
                                              std::span<const PlanCheck>, StepKinds);

// The last stage of Application::validate; it assumes every earlier stage has passed. `where`
// receives the path of the part that breaks a rule.
Result<void> validate_host_exchange(const HostExchange& exchange, std::string& where);

}  // namespace vyr_package::detail
