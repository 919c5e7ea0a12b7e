/*
 * Converts raw 16-bit values into the step and exchange-activity enums, refusing any value above
 * the last enumerator. It uses those conversions to check that a profile step's kind and each of
 * its exchange activities' kinds are known. Failure messages name the tile and the step's local
 * index.
 */
#include "message_format.hpp"
#include "profile_step_codec.hpp"
#include "vyr_package/profile.hpp"

namespace vyr_package {

Result<StepKind> step_kind_from_u16(std::uint16_t value) {
  // Every value from zero up to Idle's is accepted, so this check holds only while Idle stays the
  // highest StepKind.
  if (value > static_cast<std::uint16_t>(StepKind::Idle)) return PackageError::schema_enum(value);
  return static_cast<StepKind>(value);
}

Result<ExchangeActivityKind> exchange_activity_kind_from_u16(std::uint16_t value) {
  if (value > static_cast<std::uint16_t>(ExchangeActivityKind::PartnerBusy))
    return PackageError::schema_enum(value);
  return static_cast<ExchangeActivityKind>(value);
}

Result<void> detail::check_step_kinds(std::uint32_t physical_tile, const ProfileStep& step) {
  const auto kind = static_cast<std::uint16_t>(step.kind);
  if (!step_kind_from_u16(kind)) {
    return PackageError::invalid(format_message("tile {} step {} has unknown step kind {}",
                                                physical_tile, step.local_index, kind));
  }
  // Activities are checked in order after the step's own kind, so a step with both faults reports
  // its step kind.
  for (const ProfileExchangeActivity& activity : step.exchange_activities) {
    const auto activity_kind = static_cast<std::uint16_t>(activity.kind);
    if (!exchange_activity_kind_from_u16(activity_kind)) {
      return PackageError::invalid(
          format_message("tile {} step {} has unknown exchange activity kind {}", physical_tile,
                         step.local_index, activity_kind));
    }
  }
  return {};
}

}  // namespace vyr_package
