#pragma once

// The one place for overflow-checked arithmetic: every address, size and offset sum goes through
// here, so no computation on package numbers ever wraps.

#include <concepts>
#include <optional>

namespace vyr_package::detail {

template <std::unsigned_integral T>
constexpr std::optional<T> checked_add(T a, T b) noexcept {
  T sum;
  if (__builtin_add_overflow(a, b, &sum)) return std::nullopt;
  return sum;
}

template <std::unsigned_integral T>
constexpr std::optional<T> checked_mul(T a, T b) noexcept {
  T product;
  if (__builtin_mul_overflow(a, b, &product)) return std::nullopt;
  return product;
}

}  // namespace vyr_package::detail
