// Enumerators from their stored 16-bit values: only values in an enumeration's table are accepted.

#include "vyr_package/profile.hpp"

namespace vyr_package {

namespace {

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

}  // namespace vyr_package
