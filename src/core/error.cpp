/*
 * Builds the package's error values and renders them as text. Each factory passes its message
 * through one constructor, which escapes invalid UTF-8, and then records the fields of its kind: a
 * capnp kind, an error code, UTF-8 positions or an enumeration value. to_string gives readable
 * text, prefixed by a field path when one was attached. operator<< gives a debug form,
 * Kind(payload), followed by " at path".
 */
#include <ostream>

#include "core/message_format.hpp"
#include "core/utf8.hpp"
#include "records/debug_struct.hpp"
#include "vyr_package/error.hpp"

namespace vyr_package {

using detail::format_message;

PackageError::PackageError(ErrorKind kind, std::string message)
    : kind_(kind), message_(detail::escape_invalid_utf8(message)) {}

PackageError PackageError::capnp(std::string kind, std::string description) {
  PackageError error(ErrorKind::Capnp, std::move(description));
  // The kind string comes from outside the constructor, so it is escaped here separately.
  error.capnp_kind_ = detail::escape_invalid_utf8(kind);
  return error;
}

PackageError PackageError::io(std::error_code code) {
  PackageError error(ErrorKind::Io, code.message());
  error.io_code_ = code;
  return error;
}

PackageError PackageError::io(std::error_code code, std::string_view path) {
  PackageError error(ErrorKind::Io, format_message("{}: {}", path, code.message()));
  error.io_code_ = code;
  return error;
}

PackageError PackageError::io(std::error_code code, std::string_view path,
                              std::string_view reason) {
  // This overload keeps the code for callers but puts the given reason in the text instead of the
  // code's message.
  PackageError error(ErrorKind::Io, format_message("{}: {}", path, reason));
  error.io_code_ = code;
  return error;
}

// If error_len is absent, the input ended partway through a sequence rather than holding a bad
// one.
PackageError PackageError::utf8(std::size_t valid_up_to, std::optional<std::size_t> error_len) {
  PackageError error(
      ErrorKind::Utf8,
      error_len ? format_message("invalid utf-8 sequence of {} bytes from index {}", *error_len,
                                 valid_up_to)
                : format_message("incomplete utf-8 byte sequence from index {}", valid_up_to));
  error.utf8_valid_up_to_ = valid_up_to;
  error.utf8_error_len_ = error_len;
  return error;
}

PackageError PackageError::schema_enum(std::uint16_t value) {
  PackageError error(ErrorKind::SchemaEnum,
                     format_message("enumeration value {} is not in the schema", value));
  error.schema_enum_value_ = value;
  return error;
}

PackageError PackageError::invalid(std::string message) {
  return PackageError(ErrorKind::Invalid, std::move(message));
}

std::uint16_t PackageError::schema_enum_value() const {
  return schema_enum_value_;
}
std::size_t PackageError::utf8_valid_up_to() const {
  return utf8_valid_up_to_;
}
std::optional<std::size_t> PackageError::utf8_error_len() const {
  return utf8_error_len_;
}

// Callable only on an rvalue, as in std::move(error).with_field_path(p). Any earlier path is
// replaced.
PackageError PackageError::with_field_path(std::string field_path) && {
  field_path_ = std::move(field_path);
  return std::move(*this);
}

namespace {

std::string text_of(ErrorKind kind, const std::string& capnp_kind, const std::string& message) {
  // Utf8, SchemaEnum and Invalid messages are already complete, so only Capnp and Io get a prefix.
  // The return after the switch covers values outside the enumerators.
  switch (kind) {
    case ErrorKind::Capnp:
      return format_message("malformed message ({}): {}", capnp_kind, message);
    case ErrorKind::Io:
      return format_message("i/o error: {}", message);
    case ErrorKind::Utf8:
    case ErrorKind::SchemaEnum:
    case ErrorKind::Invalid:
      return message;
  }
  return message;
}

}  // namespace

std::string PackageError::to_string() const {
  std::string text = text_of(kind_, capnp_kind_, message_);
  // A path "inputs" on an Io error with message "m" renders as "inputs: i/o error: m".
  return field_path_.empty() ? text : format_message("{}: {}", field_path_, text);
}

std::ostream& operator<<(std::ostream& os, ErrorKind kind) {
  switch (kind) {
    case ErrorKind::Capnp:
      return os << "Capnp";
    case ErrorKind::Io:
      return os << "Io";
    case ErrorKind::Utf8:
      return os << "Utf8";
    case ErrorKind::SchemaEnum:
      return os << "SchemaEnum";
    case ErrorKind::Invalid:
      return os << "Invalid";
  }
  // Covers values outside the enumerators.
  return os << "Unknown";
}

std::ostream& operator<<(std::ostream& os, const PackageError& error) {
  os << error.kind_ << '(';
  switch (error.kind_) {
    case ErrorKind::Capnp:
      detail::DebugStruct(os, "Exception")
          .field("kind", error.capnp_kind_)
          .field("description", error.message_)
          .finish();
      break;
    case ErrorKind::Io:
      // Only the numeric code is printed, not its category.
      detail::DebugStruct(os, "Error")
          .field("code", error.io_code_.value())
          .field("message", error.message_)
          .finish();
      break;
    case ErrorKind::Utf8:
      // A Utf8 error at index 3 that ended early prints "Utf8(Utf8Error { valid_up_to: 3,
      // error_len: None })".
      os << "Utf8Error { valid_up_to: " << error.utf8_valid_up_to_ << ", error_len: ";
      if (error.utf8_error_len_) {
        os << "Some(" << *error.utf8_error_len_ << ")";
      } else {
        os << "None";
      }
      os << " }";
      break;
    case ErrorKind::SchemaEnum:
      os << error.schema_enum_value_;
      break;
    case ErrorKind::Invalid:
      detail::write_quoted(os, error.message_);
      break;
  }
  os << ')';
  if (!error.field_path_.empty()) os << " at " << error.field_path_;
  return os;
}

}  // namespace vyr_package
