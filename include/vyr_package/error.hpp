#pragma once

#include <cstddef>
#include <cstdint>
#include <iosfwd>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>

#include "vyr_package/export.hpp"

namespace vyr_package {

enum class ErrorKind : std::uint8_t { Capnp, Io, Utf8, SchemaEnum, Invalid };

// The one error of every fallible operation: a kind and the payload of that kind.
class VYR_PACKAGE_API PackageError {
 public:
  // `kind` and `description` are those of the message layer's exception.
  static PackageError capnp(std::string kind, std::string description);
  static PackageError io(std::error_code code);
  // An error on a named file: the message is the path, then the system's reason.
  static PackageError io(std::error_code code, std::string_view path);
  // The same, with the library's own reason ("changed while being read") for the system's.
  static PackageError io(std::error_code code, std::string_view path, std::string_view reason);
  static PackageError utf8(std::size_t valid_up_to, std::optional<std::size_t> error_len);
  static PackageError schema_enum(std::uint16_t value);
  static PackageError invalid(std::string message);

  ErrorKind kind() const noexcept { return kind_; }
  // Invalid: the message word for word; Capnp: the description; others: a readable text.
  const std::string& message() const noexcept { return message_; }
  // Capnp only: the message layer's exception kind ("FAILED", ...).
  const std::string& capnp_kind() const noexcept { return capnp_kind_; }
  std::error_code io_code() const noexcept { return io_code_; }
  std::uint16_t schema_enum_value() const;  // precondition: kind() == SchemaEnum
  std::size_t utf8_valid_up_to() const;     // precondition: kind() == Utf8
  std::optional<std::size_t> utf8_error_len() const;
  // Where a reader found the error, in the names the records give their fields
  // ("profile_tiles[3].steps[17].kernel"); empty for an error that concerns no one field.
  const std::string& field_path() const noexcept { return field_path_; }
  // This error, found at `field_path`.
  [[nodiscard]] PackageError with_field_path(std::string field_path) &&;

  // Human-readable text, after the field path and ": " when there is one; an Invalid message is
  // shown verbatim.
  std::string to_string() const;

  friend bool operator==(const PackageError&, const PackageError&) = default;
  // Debug rendering: Invalid("application has no tiles"), SchemaEnum(4), ...; a field path follows
  // as " at tiles[0].samples[0].step.kind".
  friend VYR_PACKAGE_API std::ostream& operator<<(std::ostream& os, const PackageError& error);

 private:
  // The message as valid UTF-8 (bytes that are not become \xNN), whatever text it quotes.
  PackageError(ErrorKind kind, std::string message);

  ErrorKind kind_;
  std::string message_;
  std::string capnp_kind_;
  std::error_code io_code_;
  std::size_t utf8_valid_up_to_ = 0;
  std::optional<std::size_t> utf8_error_len_;
  std::uint16_t schema_enum_value_ = 0;
  std::string field_path_;
};

VYR_PACKAGE_API std::ostream& operator<<(std::ostream& os, ErrorKind kind);

}  // namespace vyr_package
