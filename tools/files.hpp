#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace vyr_tool {

// The whole file, or ToolError naming the file and the system's reason. "-" is standard input.
std::vector<std::uint8_t> read_file(const std::string& path);

// Writes through a temporary file in the same folder and renames it into place, so that `path` is
// either left as it was or replaced whole. "-" is standard output.
void write_file(const std::string& path, std::span<const std::uint8_t> bytes);
void write_file(const std::string& path, const std::string& text);

}  // namespace vyr_tool
