#pragma once

// The characters a terminal acts on that JSON's own escaping lets through: what both the terminal
// escaping and JSON-quoted texts shown to people must not let through.

#include <cstddef>
#include <string_view>

namespace vyr_package::detail {

struct TerminalControl {
  std::size_t bytes = 0;  // 0: no such character here
  char32_t code = 0;
};

// The control that starts at `at` in UTF-8 `text`, if any: DEL; a C1 control (U+0080 to U+009F),
// which a terminal takes as an escape; the line and paragraph separators (U+2028, U+2029), which
// start a line; and the bidirectional formatting characters (U+061C, U+200E, U+200F, U+202A to
// U+202E, U+2066 to U+2069), which make text read in another order than it is stored.
inline TerminalControl unquoted_control_at(std::string_view text, std::size_t at) {
  const auto byte = [&](std::size_t k) {
    return at + k < text.size() ? static_cast<unsigned char>(text[at + k]) : 0u;
  };
  if (byte(0) == 0x7f) return {1, 0x7f};
  if (byte(0) == 0xc2 && byte(1) >= 0x80 && byte(1) <= 0x9f) return {2, byte(1)};
  if (byte(0) == 0xd8 && byte(1) == 0x9c) return {2, 0x61c};
  if (byte(0) != 0xe2 || (byte(1) != 0x80 && byte(1) != 0x81)) return {};
  const char32_t code = 0x2000 | ((byte(1) & 0x3fu) << 6) | (byte(2) & 0x3fu);
  const bool acted_on = code == 0x200e || code == 0x200f || (code >= 0x2028 && code <= 0x202e) ||
                        (code >= 0x2066 && code <= 0x2069);
  return acted_on && (byte(2) & 0xc0u) == 0x80 ? TerminalControl{3, code} : TerminalControl{};
}

}  // namespace vyr_package::detail
