#pragma once

// Lists of numbers as people read them: runs of consecutive numbers as ranges ("0-1471"), so that
// a package of 1,472 tiles names them in a few characters.

#include <cstdint>
#include <span>
#include <string>

namespace vyr_tool {

// "0-3, 7, 9-12"; beyond `shown_runs` runs, ", ... (N runs)".
std::string runs_text(std::span<const std::uint32_t> numbers, std::size_t shown_runs = 8);

}  // namespace vyr_tool
