#include "vyr_package/profile.hpp"

namespace vyr_package {

Result<StepKind> step_kind_from_u16(std::uint16_t value) {
  if (value > static_cast<std::uint16_t>(StepKind::Idle)) return PackageError::schema_enum(value);
  return static_cast<StepKind>(value);
}

Result<ExchangeActivityKind> exchange_activity_kind_from_u16(std::uint16_t value) {
  if (value > static_cast<std::uint16_t>(ExchangeActivityKind::PartnerBusy))
    return PackageError::schema_enum(value);
  return static_cast<ExchangeActivityKind>(value);
}

}  // namespace vyr_package
