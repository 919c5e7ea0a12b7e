#pragma once

// Texts from files (names, versions, step labels) made safe for a terminal, for every front-end
// that shows them to a person.

#include <string>
#include <string_view>

#include "vyr_package/export.hpp"

namespace vyr_package {

// `text` made safe to print to a terminal: C0 controls, DEL and C1 controls (U+0080 to U+009F)
// become \xNN, a line feed becomes \n and a backslash \\, so that a text from a file can neither
// send escape sequences nor start a line of its own. Every other byte is kept as it is.
VYR_PACKAGE_API std::string escape_for_terminal(std::string_view text);

}  // namespace vyr_package
