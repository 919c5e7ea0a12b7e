// Enumerators from their stored 16-bit values: only values in an enumeration's table are accepted.

#include "core/message_format.hpp"
#include "vyr_package/profile.hpp"
#include "wire/profile_step_codec.hpp"

namespace vyr_package {

namespace {

// Scans the enumeration's name table in order and returns the first enumerator whose value, cut to
// 16 bits, equals the stored one. If nothing matches, it returns a schema_enum error that carries
// the value.
template <class E>
Result<E> enumerator_from_u16(std::uint16_t value) {
  for (const auto& [name, enumerator] : enumerators<E>()) {
    if (static_cast<std::uint16_t>(enumerator) == value) return enumerator;
  }
  return PackageError::schema_enum(value);
}

}  // namespace

Result<StepKind> step_kind_from_u16(std::uint16_t value) {
  return enumerator_from_u16<StepKind>(value);
}

Result<ExchangeActivityKind> exchange_activity_kind_from_u16(std::uint16_t value) {
  return enumerator_from_u16<ExchangeActivityKind>(value);
}

Result<void> detail::check_step_kinds(std::uint32_t physical_tile, const ProfileStep& step) {
  // When step_kinds_known reports true, the step and its activities get no per-kind lookup.
  if (step_kinds_known(step)) return {};
  const auto kind = static_cast<std::uint16_t>(step.kind);
  // The lookup's schema error is dropped in favour of an invalid error that names the tile, the
  // step's local_index and the raw kind.
  if (!step_kind_from_u16(kind)) {
    return PackageError::invalid(format_message("tile {} step {} has unknown step kind {}",
                                                physical_tile, step.local_index, kind));
  }
  // Activities are checked in order, and only the first unknown kind is reported.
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
