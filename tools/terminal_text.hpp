#pragma once

#include <string>
#include <string_view>

namespace vyr_tool {

// `text` made safe to print to a terminal: C0 controls, DEL and C1 controls (U+0080 to U+009F)
// become \xNN, a line feed becomes \n and a backslash \\, so that a text from a file can neither
// send escape sequences nor start a line of its own. Every other byte is kept as it is.
std::string escape_for_terminal(std::string_view text);

}  // namespace vyr_tool
