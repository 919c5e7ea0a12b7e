#pragma once

#include <string>

#include "vyr_package/report_rows.hpp"
#include "vyr_package/report_summary.hpp"

namespace vyr_tool {

// Per-tile summary: steps, total cycles and time, cycles per step kind, the longest steps.
std::string report_table(const vyr_package::ProfileReport& report, std::size_t longest_steps);

// A group's name as tables show it: a tile as "tile N", a step without a kernel or operation as
// "(no kernel)" or "(no operation)", any other text escaped for the terminal.
std::string group_label(const std::string& key, vyr_package::SummaryKey by);

// Whole-run totals grouped by `by`, the most cycles first: one column per key, then samples,
// cycles, share of the run, mean cycles per sample and the total time.
std::string summary_table(const vyr_package::ProfileReport& report,
                          std::span<const vyr_package::SummaryKey> by);

}  // namespace vyr_tool
