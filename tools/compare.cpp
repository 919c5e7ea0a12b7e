#include "compare.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <map>

#include "report_views.hpp"

namespace vyr_tool {

using namespace vyr_package;

namespace {

std::map<std::string, std::uint64_t> totals(const ProfileReport& report, SummaryKey by) {
  std::map<std::string, std::uint64_t> cycles;
  const SummaryKey keys[] = {by};
  // One key, given once: the summary cannot fail.
  const std::vector<SummaryGroup> groups = summarize_report(report, keys).value();
  for (const SummaryGroup& group : groups)
    cycles[group_label(group.keys.front(), by)] = group.cycles;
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

std::string ratio_text(const GroupChange& change) {
  const auto ratio = change.ratio();
  if (!ratio) return "-";
  char text[32];
  std::snprintf(text, sizeof text, "%.2f \u00d7", *ratio);
  return text;
}

// Columns line up by characters, not bytes: "×" is two bytes of UTF-8.
std::size_t display_width(const std::string& text) {
  return static_cast<std::size_t>(std::count_if(text.begin(), text.end(), [](char c) {
    return (static_cast<unsigned char>(c) & 0xC0) != 0x80;
  }));
}

std::string padded(const std::string& text, std::size_t width, bool right) {
  const std::size_t shown = display_width(text);
  const std::string fill(width > shown ? width - shown : 0, ' ');
  return right ? fill + text : text + fill;
}

using TableRow = std::array<std::string, 6>;

// `group` as group_label gives it: already escaped for the terminal.
TableRow table_row(const std::string& group, const GroupChange& change) {
  return {group,
          cycles_text(change.base_cycles),
          cycles_text(change.new_cycles),
          signed_text(change.change()),
          percent_text(change),
          ratio_text(change)};
}

}  // namespace

std::int64_t GroupChange::change() const {
  return static_cast<std::int64_t>(new_cycles.value_or(0)) -
         static_cast<std::int64_t>(base_cycles.value_or(0));
}

std::optional<double> GroupChange::percent() const {
  if (!base_cycles || !new_cycles || *base_cycles == 0) return std::nullopt;
  return 100.0 * static_cast<double>(change()) / static_cast<double>(*base_cycles);
}

std::optional<double> GroupChange::ratio() const {
  if (!base_cycles || !new_cycles || *base_cycles == 0) return std::nullopt;
  return static_cast<double>(*new_cycles) / static_cast<double>(*base_cycles);
}

bool GroupChange::slowed_beyond(double threshold_percent) const {
  if (!base_cycles || !new_cycles) return false;
  if (*base_cycles == 0) return *new_cycles > 0;
  return *percent() > threshold_percent;
}

std::vector<GroupChange> compare_reports(const ProfileReport& base, const ProfileReport& next,
                                         SummaryKey by) {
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

GroupChange total_change(const std::vector<GroupChange>& changes) {
  GroupChange total{"total", 0, 0};
  for (const GroupChange& change : changes) {
    *total.base_cycles += change.base_cycles.value_or(0);
    *total.new_cycles += change.new_cycles.value_or(0);
  }
  return total;
}

std::string compare_table(const std::vector<GroupChange>& changes, SummaryKey by,
                          std::optional<double> threshold_percent) {
  std::vector<TableRow> rows = {{std::string(summary_key_names()[static_cast<std::size_t>(by)]),
                                 "base cycles", "new cycles", "change", "percent", "ratio"}};
  for (const GroupChange& change : changes) rows.push_back(table_row(change.group, change));
  rows.push_back(table_row("total", total_change(changes)));
  std::array<std::size_t, 6> widths{};
  for (const auto& row : rows) {
    for (std::size_t c = 0; c < row.size(); ++c)
      widths[c] = std::max(widths[c], display_width(row[c]));
  }
  std::string table;
  for (std::size_t r = 0; r < rows.size(); ++r) {
    std::string line;
    for (std::size_t c = 0; c < rows[r].size(); ++c)
      line += (c ? "  " : "") + padded(rows[r][c], widths[c], c > 0);
    const bool group = r > 0 && r <= changes.size();
    if (group && threshold_percent && changes[r - 1].slowed_beyond(*threshold_percent))
      line += "  slower than the threshold";
    table += line + "\n";
  }
  return table;
}

}  // namespace vyr_tool
