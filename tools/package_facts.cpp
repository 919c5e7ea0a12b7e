/*
 * Formats numbers the way the tool prints them, as hexadecimal.
 */
#include "package_facts.hpp"

#include <sstream>

namespace vyr_tool {

// Builds the text through a stream so that std::hex gives lower-case digits with no padding, e.g.
// 4096 becomes 0x1000.
std::string hex(std::uint64_t value) {
  std::ostringstream os;
  os << "0x" << std::hex << value;
  return os.str();
}

}  // namespace vyr_tool
