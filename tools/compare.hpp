#pragma once

// Comparing two profiled runs: total cycles per kernel, operation, kind or tile (the library's
// summary), what changed, and the gate a CI job sets on slowdowns.
//
// The gate, in one sentence: the run fails when its total, or any group, grew by more than the
// threshold, a group's growth counted as a share of its own base cycles, or, for a group absent or
// at 0 cycles in the base, as a share of the base run's total.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "vyr_package/report_summary.hpp"

namespace vyr_tool {

struct GroupChange {
  // The group as the report holds it (a kernel's own text, "" for none; a tile's number): groups
  // are told apart by this, never by the label, which may show two keys alike.
  std::string key;
  std::string label;                         // as a person reads it, escaped for the terminal
  std::optional<std::uint64_t> base_cycles;  // none: the group is only in the new report
  std::optional<std::uint64_t> new_cycles;   // none: the group is only in the base report

  // New less base cycles; exact for any two totals below 2^63.
  double change() const;
  // The change as a percentage of the base; none when the group is in one report only or its
  // base is 0 cycles.
  std::optional<double> percent() const;
  // New over base cycles (1.18: 18% slower); none under the same conditions as percent().
  std::optional<double> ratio() const;
};

struct Comparison {
  std::vector<GroupChange> groups;  // every group of either report, largest absolute change first
  GroupChange total;                // both runs whole, keyed and labelled "total"

  // How far `change` grew by the gate's measure, in percent: of its own base cycles, or of the
  // base total when its base is absent or 0. None when it did not grow; +infinity when it grew
  // from a base run of 0 cycles.
  std::optional<double> growth_percent(const GroupChange& change) const;
  bool beyond(const GroupChange& change, double threshold_percent) const;
  // The groups beyond the threshold, and the total when it is.
  std::size_t count_beyond(double threshold_percent) const;
};

Comparison compare_reports(const vyr_package::ProfileReport& base,
                           const vyr_package::ProfileReport& next, vyr_package::SummaryKey by);

// The comparison as an aligned table, groups then the total, each row beyond the threshold
// (when given) marked. Each ratio reads as hyperfine prints it: "1.18 ×".
std::string compare_table(const Comparison& comparison, vyr_package::SummaryKey by,
                          std::optional<double> threshold_percent);

}  // namespace vyr_tool
