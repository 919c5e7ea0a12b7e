#pragma once

// Small facts about packages that several subcommands print.

#include <cstdint>
#include <string>

namespace vyr_tool {

// "0x" and lower-case hexadecimal, as addresses are shown.
std::string hex(std::uint64_t value);

}  // namespace vyr_tool
