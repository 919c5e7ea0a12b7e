#pragma once

// The bytes a terminal acts on: what both the terminal escaping and JSON-quoted texts shown to
// people must not let through.

#include <cstddef>
#include <string_view>

namespace vyr_package::detail {

// How many bytes of `text` from `at` on form a control that JSON leaves as it is: 1 for DEL, 2 for
// a C1 control (U+0080 to U+009F in UTF-8), 0 otherwise.
inline std::size_t unquoted_control_at(std::string_view text, std::size_t at) {
  const auto byte = static_cast<unsigned char>(text[at]);
  if (byte == 0x7f) return 1;
  if (byte != 0xc2 || at + 1 >= text.size()) return 0;
  const auto next = static_cast<unsigned char>(text[at + 1]);
  return next >= 0x80 && next <= 0x9f ? 2 : 0;
}

}  // namespace vyr_package::detail
