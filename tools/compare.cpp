#include "compare.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <map>

#include "vyr_package/report_rows.hpp"
#include "vyr_package/terminal_text.hpp"

namespace vyr_tool {

using namespace vyr_package;

namespace {

std::string group_of(const TileProfile& tile, const ProfileStep& step, GroupBy by) {
  switch (by) {
    case GroupBy::Kernel:
      return step.kernel.empty() ? "(no kernel)" : step.kernel;
    case GroupBy::Operation:
      return step.operation.empty() ? "(no operation)" : step.operation;
    case GroupBy::Tile:
      return "tile " + std::to_string(tile.physical_tile);
  }
  return {};
}

std::map<std::string, std::uint64_t> totals(const ProfileReport& report, GroupBy by) {
  std::map<std::string, std::uint64_t> cycles;
  for (const TileProfile& tile : report.tiles) {
    for (const CycleSample& sample : tile.samples)
      cycles[group_of(tile, sample.step, by)] +=
          vyr_package::cycles_between(sample.start_cycle, sample.end_cycle);
  }
  return cycles;
}

std::string cycles_text(const std::optional<std::uint64_t>& cycles) {
  return cycles ? std::to_string(*cycles) : "-";
}

// Built by appending: g++ 12 at -O3 warns falsely (-Wrestrict) about "+" + text.
std::string signed_text(std::int64_t value) {
  std::string text = value > 0 ? "+" : "";
  text += std::to_string(value);
  return text;
}

std::string percent_text(const GroupChange& change) {
  if (!change.base_cycles) return "only in new";
  if (!change.new_cycles) return "only in base";
  const auto percent = change.percent();
  if (!percent) return change.change() == 0 ? "0.0%" : "from 0";
  char text[32];
  std::snprintf(text, sizeof text, "%+.1f%%", *percent);
  return text;
}

std::string padded(const std::string& text, std::size_t width, bool right) {
  const std::string fill(width > text.size() ? width - text.size() : 0, ' ');
  return right ? fill + text : text + fill;
}

}  // namespace

std::span<const std::string_view> grouping_names() {
  static constexpr std::array<std::string_view, 3> kNames = {"kernel", "operation", "tile"};
  return kNames;
}

std::string_view grouping_name(GroupBy by) {
  return grouping_names()[static_cast<std::size_t>(by)];
}

std::int64_t GroupChange::change() const {
  return static_cast<std::int64_t>(new_cycles.value_or(0)) -
         static_cast<std::int64_t>(base_cycles.value_or(0));
}

std::optional<double> GroupChange::percent() const {
  if (!base_cycles || !new_cycles || *base_cycles == 0) return std::nullopt;
  return 100.0 * static_cast<double>(change()) / static_cast<double>(*base_cycles);
}

bool GroupChange::slowed_beyond(double threshold_percent) const {
  if (!base_cycles || !new_cycles) return false;
  if (*base_cycles == 0) return *new_cycles > 0;
  return *percent() > threshold_percent;
}

std::vector<GroupChange> compare_reports(const ProfileReport& base, const ProfileReport& next,
                                         GroupBy by) {
  const auto base_totals = totals(base, by);
  const auto new_totals = totals(next, by);
  std::vector<GroupChange> changes;
  for (const auto& [group, cycles] : base_totals) {
    const auto found = new_totals.find(group);
    changes.push_back(
        {group, cycles,
         found == new_totals.end() ? std::nullopt : std::optional<std::uint64_t>(found->second)});
  }
  for (const auto& [group, cycles] : new_totals) {
    if (!base_totals.contains(group)) changes.push_back({group, std::nullopt, cycles});
  }
  std::stable_sort(changes.begin(), changes.end(), [](const auto& a, const auto& b) {
    return std::llabs(a.change()) > std::llabs(b.change());
  });
  return changes;
}

std::string compare_table(const std::vector<GroupChange>& changes, GroupBy by,
                          std::optional<double> threshold_percent) {
  std::vector<std::array<std::string, 5>> rows = {
      {std::string(grouping_name(by)), "base cycles", "new cycles", "change", "percent"}};
  for (const GroupChange& change : changes) {
    rows.push_back({vyr_package::escape_for_terminal(change.group), cycles_text(change.base_cycles),
                    cycles_text(change.new_cycles), signed_text(change.change()),
                    percent_text(change)});
  }
  std::array<std::size_t, 5> widths{};
  for (const auto& row : rows) {
    for (std::size_t c = 0; c < row.size(); ++c) widths[c] = std::max(widths[c], row[c].size());
  }
  std::string table;
  for (std::size_t r = 0; r < rows.size(); ++r) {
    std::string line;
    for (std::size_t c = 0; c < rows[r].size(); ++c)
      line += (c ? "  " : "") + padded(rows[r][c], widths[c], c > 0);
    if (r > 0 && threshold_percent && changes[r - 1].slowed_beyond(*threshold_percent))
      line += "  slower than the threshold";
    table += line + "\n";
  }
  return table;
}

}  // namespace vyr_tool
