/*
 * Result<T> holds either a value or a PackageError in a std::variant, with index 0 for the value
 * and 1 for the error, while Result<void> holds only an optional error. Callers test has_value()
 * or the bool conversion before dereferencing, because operator*, operator-> and error() go
 * straight to std::get, which throws std::bad_variant_access on the wrong alternative. value()
 * checks first and throws BadResultAccess carrying the error instead.
 */
#pragma once

#include <stdexcept>
#include <type_traits>
#include <utility>
#include <variant>

#include "vyr_package/error.hpp"
#include "vyr_package/export.hpp"

namespace vyr_package {

// Thrown by Result::value() when the result holds an error: the one way a caller can turn a
// failure into an exception, and only by asking for it.
class VYR_PACKAGE_API BadResultAccess : public std::logic_error {
 public:
  // The message is built from error.to_string() before the error is moved into error_, because the
  // base class is constructed before the member.
  explicit BadResultAccess(PackageError error)
      : std::logic_error("result holds an error: " + error.to_string()), error_(std::move(error)) {}
  const PackageError& error() const noexcept { return error_; }

 private:
  PackageError error_;
};

// A value of T or a PackageError, in the spirit of std::expected.
template <class T>
class [[nodiscard]] Result {
 public:
  Result(const T& value) : state_(std::in_place_index<0>, value) {}
  Result(T&& value) : state_(std::in_place_index<0>, std::move(value)) {}
  Result(PackageError error) : state_(std::in_place_index<1>, std::move(error)) {}

  bool has_value() const noexcept { return state_.index() == 0; }
  explicit operator bool() const noexcept { return has_value(); }

  T& operator*() & { return std::get<0>(state_); }
  const T& operator*() const& { return std::get<0>(state_); }
  // On an rvalue Result the held value is moved out, so the Result should not be read for its
  // value again.
  T&& operator*() && { return std::get<0>(std::move(state_)); }
  T* operator->() { return &std::get<0>(state_); }
  const T* operator->() const { return &std::get<0>(state_); }

  T& value() & {
    check();
    return **this;
  }
  const T& value() const& {
    check();
    return **this;
  }
  T&& value() && {
    check();
    return std::move(**this);
  }

  const PackageError& error() const& { return std::get<1>(state_); }
  PackageError&& error() && { return std::get<1>(std::move(state_)); }

 private:
  void check() const {
    if (!has_value()) throw BadResultAccess(error());
  }

  std::variant<T, PackageError> state_;
};

template <>
class [[nodiscard]] Result<void> {
 public:
  Result() = default;
  Result(PackageError error) : error_(std::move(error)) {}

  // A default-constructed Result<void> has no error and so counts as success.
  bool has_value() const noexcept { return !error_.has_value(); }
  explicit operator bool() const noexcept { return has_value(); }
  void operator*() const noexcept {}
  void value() const {
    if (error_) throw BadResultAccess(*error_);
  }
  const PackageError& error() const& { return *error_; }
  PackageError&& error() && { return std::move(*error_); }

 private:
  std::optional<PackageError> error_;
};

}  // namespace vyr_package
