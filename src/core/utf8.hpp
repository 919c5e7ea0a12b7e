#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "vyr_package/error.hpp"

namespace vyr_package::detail {

// Checks that `text` is UTF-8. On failure: the length of the valid prefix, and the length of the
// invalid sequence, or none when the text ends inside a sequence that could still be completed.
std::optional<PackageError> utf8_error(std::string_view text) noexcept;

// Whether every byte of `text` is ASCII, and so the text UTF-8: the common case, answered inline
// for the hundreds of thousands of short names a package holds.
inline bool is_ascii(std::string_view text) noexcept {
  unsigned char any = 0;
  for (const char c : text) any |= static_cast<unsigned char>(c);
  return any < 0x80;
}

// `text` with each byte that is not part of a UTF-8 sequence written as \xNN, so that any text
// (a description quoting the bytes of a damaged message, a file name) can be shown as a string.
std::string escape_invalid_utf8(std::string_view text);

}  // namespace vyr_package::detail
