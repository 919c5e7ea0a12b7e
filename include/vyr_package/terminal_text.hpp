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

// Data bound for a terminal (a CSV or folded export printed there): the same controls as
// escape_for_terminal shown as \xNN, but line feeds, carriage returns and tabs, which lay out the
// data, and backslashes kept. Appends to `out` and returns the bytes of `text` consumed: when
// `more_follows`, the last bytes that may begin a control cut off at the end are left for the
// caller to pass again with what follows.
VYR_PACKAGE_API std::size_t escape_controls(std::string_view text, std::string& out,
                                            bool more_follows);

// Texts from files shown to a person (a name, a dtype, a version, a kernel) are cut to this many
// bytes, so that one text of a megabyte cannot fill a screen or a summary.
inline constexpr std::size_t kShownTextBytes = 256;

// A text from a file as every front-end shows it: cut to kShownTextBytes (between characters,
// marked by "…") and escaped as escape_for_terminal does.
VYR_PACKAGE_API std::string shown_text(std::string_view text);

// The length of the longest prefix of `text` that is at most `max_bytes` long and does not end
// inside a UTF-8 sequence, for texts cut to fit a line or a repr.
inline std::size_t utf8_prefix_length(std::string_view text, std::size_t max_bytes) {
  if (max_bytes >= text.size()) return text.size();
  std::size_t cut = max_bytes;
  while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) --cut;
  return cut;
}

}  // namespace vyr_package
