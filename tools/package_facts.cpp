#include "package_facts.hpp"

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

std::optional<std::uint32_t> load_base(const vyr_package::Application& app,
                                       std::uint32_t physical_tile) {
  const auto tile = std::find_if(app.tiles.begin(), app.tiles.end(), [&](const auto& candidate) {
    return candidate.physical_tile == physical_tile;
  });
  if (tile == app.tiles.end() || tile->segments.empty()) return std::nullopt;
  return std::min_element(tile->segments.begin(), tile->segments.end(),
                          [](const auto& a, const auto& b) { return a.address < b.address; })
      ->address;
}

}  // namespace vyr_tool
