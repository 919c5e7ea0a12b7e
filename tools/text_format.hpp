#pragma once

// How numbers are spelled in the tool's text (addresses in hexadecimal, lists as [1, 10]) and how
// its tables line up.

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "vyr_package/application.hpp"
#include "vyr_package/package_summary.hpp"

namespace vyr_tool {

// "0x" and lower-case hexadecimal, as addresses are shown.
std::string hex(std::uint64_t value);

// "[1, 10]", as shapes and other number lists are shown.
std::string list_text(std::span<const std::uint32_t> values);

// "N bytes", or "more than 18446744073709551615 bytes" for a total that does not fit in 64 bits.
std::string bytes_text(const vyr_package::ByteTotal& total);

// Columns a UTF-8 text takes on a terminal, one per character: "×" is two bytes, one column.
std::size_t display_width(std::string_view text);

// `text` filled with spaces to `width` columns, on the left when `right` aligns it.
std::string padded(const std::string& text, std::size_t width, bool right);

}  // namespace vyr_tool
