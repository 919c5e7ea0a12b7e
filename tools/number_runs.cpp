/*
 * Formats numbers as comma-separated runs, grouped into (first, last) pairs by the library's
 * number_runs. It prints at most shown_runs of them and then the total run count.
 */
#include "number_runs.hpp"

#include "vyr_package/package_summary.hpp"

namespace vyr_tool {

std::string runs_text(std::span<const std::uint32_t> numbers, std::size_t shown_runs) {
  const auto runs = vyr_package::number_runs({numbers.begin(), numbers.end()});
  std::string text;
  for (std::size_t i = 0; i < runs.size() && i < shown_runs; ++i) {
    if (i > 0) text += ", ";
    text += std::to_string(runs[i].first);
    // Appended piece by piece: g++ 12 at -O3 warns falsely (-Wrestrict) about "-" + text.
    if (runs[i].second != runs[i].first) {
      // A run of one number prints alone, without a dash.
      text += '-';
      text += std::to_string(runs[i].second);
    }
  }
  if (runs.size() > shown_runs) {
    text += ", ... (";
    text += std::to_string(runs.size());
    text += " runs)";
  }
  return text;
}

}  // namespace vyr_tool
