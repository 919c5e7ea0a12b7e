#pragma once

// How numbers are spelled in the tool's text: addresses in hexadecimal, lists as [1, 10].

#include <cstdint>
#include <span>
#include <string>

#include "vyr_package/application.hpp"

namespace vyr_tool {

// "0x" and lower-case hexadecimal, as addresses are shown.
std::string hex(std::uint64_t value);

// "[1, 10]", as shapes and other number lists are shown.
std::string list_text(std::span<const std::uint32_t> values);

}  // namespace vyr_tool
