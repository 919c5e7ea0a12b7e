/*
 * Spells numbers, number lists and byte totals as text and pads table cells; padded measures width
 * with display_width, which skips UTF-8 continuation bytes so that each character counts as one
 * column.
 */
#include "text_format.hpp"

#include <algorithm>
#include <sstream>

namespace vyr_tool {

std::string hex(std::uint64_t value) {
  std::ostringstream os;
  os << "0x" << std::hex << value;
  return os.str();
}

std::string list_text(std::span<const std::uint32_t> values) {
  std::string text = "[";
  for (std::size_t i = 0; i < values.size(); ++i) {
    if (i > 0) text += ", ";
    text += std::to_string(values[i]);
  }
  return text + "]";
}

std::string bytes_text(const vyr_package::ByteTotal& total) {
  // An empty total stands for one past 64 bits, so the largest 64-bit value is named as the bound.
  if (!total) return "more than " + std::to_string(UINT64_MAX) + " bytes";
  return std::to_string(*total) + " bytes";
}

std::size_t display_width(std::string_view text) {
  return static_cast<std::size_t>(std::count_if(text.begin(), text.end(), [](char c) {
    return (static_cast<unsigned char>(c) & 0xC0) != 0x80;  // not a continuation byte
  }));
}

std::string padded(const std::string& text, std::size_t width, bool right) {
  const std::size_t shown = display_width(text);
  // Text already as wide as `width` or wider gets no fill and is not cut.
  const std::string fill(width > shown ? width - shown : 0, ' ');
  return right ? fill + text : text + fill;
}

}  // namespace vyr_tool
