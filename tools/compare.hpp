#pragma once

// Comparing two profiled runs: total cycles per kernel, operation, kind or tile (the library's
// summary), and what changed.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "vyr_package/report_summary.hpp"

namespace vyr_tool {

struct GroupChange {
  std::string group;
  std::optional<std::uint64_t> base_cycles;  // none: the group is only in the new report
  std::optional<std::uint64_t> new_cycles;   // none: the group is only in the base report

  std::int64_t change() const;
  // The change as a percentage of the base; none when the group is in one report only or its
  // base is 0 cycles.
  std::optional<double> percent() const;
  // New over base cycles (1.18: 18% slower); none under the same conditions as percent().
  std::optional<double> ratio() const;
  // Slower than the base by more than `threshold_percent` (a group that grew from 0 cycles is).
  bool slowed_beyond(double threshold_percent) const;
};

// Every group of either report, the largest absolute change first, then by name.
std::vector<GroupChange> compare_reports(const vyr_package::ProfileReport& base,
                                         const vyr_package::ProfileReport& next,
                                         vyr_package::SummaryKey by);

// The whole runs: every group's cycles added up, named "total".
GroupChange total_change(const std::vector<GroupChange>& changes);

// The changes as an aligned table, with groups beyond the threshold (when given) marked, then
// the total row. Each group's ratio reads as hyperfine prints it: "1.18 ×".
std::string compare_table(const std::vector<GroupChange>& changes, vyr_package::SummaryKey by,
                          std::optional<double> threshold_percent);

}  // namespace vyr_tool
