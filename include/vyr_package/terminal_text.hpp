#pragma once

// Texts from files (names, versions, step labels) made safe for a terminal, for every front-end
// that shows them to a person.

#include <cstddef>
#include <string>
#include <string_view>

#include "vyr_package/export.hpp"

namespace vyr_package {

// `text` made safe to print to a terminal: C0 controls, DEL and C1 controls (U+0080 to U+009F)
// become \xNN, a line feed becomes \n and a backslash \\, so that a text from a file can neither
// send escape sequences nor start a line of its own. Every other byte is kept as it is.
VYR_PACKAGE_API std::string escape_for_terminal(std::string_view text);

// The length of the longest prefix of `text` that is at most `max_bytes` long and does not end
// inside a UTF-8 sequence, for texts cut to fit a line or a repr.
inline std::size_t utf8_prefix_length(std::string_view text, std::size_t max_bytes) {
  if (max_bytes >= text.size()) return text.size();
  std::size_t cut = max_bytes;
  while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) --cut;
  return cut;
}

}  // namespace vyr_package
