#pragma once

// Application::profile_report over either kind of plan: the records, or a view's in-place plans.

#include <cstdint>
#include <span>

#include "vyr_package/application.hpp"
#include "vyr_package/plan_view.hpp"

namespace vyr_package::detail {

// `package` gives the cycle output's binding; `profile_tiles` are its plans.
template <class Plan>
Result<ProfileReport> profile_report(const Application& package,
                                     std::span<const Plan> profile_tiles,
                                     std::span<const std::uint8_t> output, std::uint64_t clock_hz);
extern template Result<ProfileReport> profile_report(const Application&,
                                                     std::span<const TileProfilePlan>,
                                                     std::span<const std::uint8_t>, std::uint64_t);
extern template Result<ProfileReport> profile_report(const Application&,
                                                     std::span<const TileProfilePlanView>,
                                                     std::span<const std::uint8_t>, std::uint64_t);

}  // namespace vyr_package::detail
