#pragma once

// Comparing two profiled runs: total cycles per kernel, operation or tile, and what changed.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "vyr_package/profile.hpp"

namespace vyr_tool {

enum class GroupBy { Kernel, Operation, Tile };

// "kernel", "operation", "tile": the --by names, in the order of GroupBy.
std::span<const std::string_view> grouping_names();
std::string_view grouping_name(GroupBy by);

struct GroupChange {
  std::string group;
  std::optional<std::uint64_t> base_cycles;  // none: the group is only in the new report
  std::optional<std::uint64_t> new_cycles;   // none: the group is only in the base report

  std::int64_t change() const;
  // The change as a percentage of the base; none when the group is in one report only or its
  // base is 0 cycles.
  std::optional<double> percent() const;
  // Slower than the base by more than `threshold_percent` (a group that grew from 0 cycles is).
  bool slowed_beyond(double threshold_percent) const;
};

// Every group of either report, the largest absolute change first, then by name.
std::vector<GroupChange> compare_reports(const vyr_package::ProfileReport& base,
                                         const vyr_package::ProfileReport& next, GroupBy by);

// The changes as an aligned table, with groups beyond the threshold (when given) marked.
std::string compare_table(const std::vector<GroupChange>& changes, GroupBy by,
                          std::optional<double> threshold_percent);

}  // namespace vyr_tool
