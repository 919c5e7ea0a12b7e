/*
 * Compares two profile reports group by group. Each report is reduced to whole-run cycle totals
 * per group with a single summary key. The groups are paired by key into GroupChange rows, with a
 * running total for both runs, and sorted by absolute change. The gate measures a group's growth
 * against its own base cycles, or against the base run's total when that base is absent or zero.
 * count_beyond counts the groups past a threshold, plus the total when it is past. compare_table
 * renders the groups and then the total as aligned columns, marking each row beyond the threshold.
 */
#include "compare.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <limits>
#include <map>

#include "report_views.hpp"
#include "text_format.hpp"

namespace vyr_tool {

using namespace vyr_package;

namespace {

// Each group's whole-run cycles by its key, as the report holds it.
std::map<std::string, std::uint64_t> totals(const ProfileReport& report, SummaryKey by) {
  std::map<std::string, std::uint64_t> cycles;
  // summarize_report takes a list of keys. Here that list has exactly one entry.
  const SummaryKey keys[] = {by};
  // One key, given once: the summary cannot fail.
  const std::vector<SummaryGroup> groups = summarize_report(report, keys).value();
  // Each group's single key is keys.front(). The map orders the groups by key, and a repeated key
  // would keep the last group's cycles.
  for (const SummaryGroup& group : groups) cycles[group.keys.front()] = group.cycles;
  return cycles;
}

std::string cycles_text(const std::optional<std::uint64_t>& cycles) {
  // A group absent from one report shows "-" in that report's column.
  return cycles ? std::to_string(*cycles) : "-";
}

std::string signed_text(double value) {
  char text[32];
  std::snprintf(text, sizeof text, "%+.0f", value);
  // "%+.0f" always prints a sign, so 120 becomes "+120" and -3 stays "-3". Zero is special-cased
  // so the text is "0" rather than a signed zero.
  return value == 0 ? "0" : text;
}

std::string percent_text(const GroupChange& change) {
  if (!change.base_cycles) return "only in new";
  if (!change.new_cycles) return "only in base";
  const auto percent = change.percent();
  // The order of the checks matters. A group in one report only is named first. After that, a
  // missing percent can only mean the base was 0: the text is "0.0%" when the new value is also 0,
  // and "from 0" otherwise. For a base of 200 and a new value of 236, the text is "+18.0%".
  if (!percent) return change.change() == 0 ? "0.0%" : "from 0";
  char text[32];
  std::snprintf(text, sizeof text, "%+.1f%%", *percent);
  return text;
}

std::string ratio_text(const GroupChange& change) {
  const auto ratio = change.ratio();
  if (!ratio) return "-";
  char text[32];
  // For 236 over 200 the text is "1.18 ×".
  std::snprintf(text, sizeof text, "%.2f \u00d7", *ratio);
  return text;
}

// Why a row fails the gate, in the measure the gate used for it.
std::string beyond_text(const Comparison& comparison, const GroupChange& change,
                        std::optional<double> threshold_percent) {
  if (!threshold_percent || !comparison.beyond(change, *threshold_percent)) return "";
  // The wording follows growth_percent's measure. The group's own base is used when it is above 0,
  // or when the row is the total itself, which is recognised by its address. Otherwise the base
  // run's total is used.
  if (change.base_cycles.value_or(0) > 0 || &change == &comparison.total)
    return "  slower than the threshold";
  return "  adds more than the threshold of the base total";
}

using TableRow = std::array<std::string, 6>;

TableRow table_row(const GroupChange& change) {
  // The six cells follow the order of compare_table's header row.
  return {change.label,
          cycles_text(change.base_cycles),
          cycles_text(change.new_cycles),
          signed_text(change.change()),
          percent_text(change),
          ratio_text(change)};
}

}  // namespace

double GroupChange::change() const {
  // A missing side counts as 0, so a new-only group's change is its new cycles.
  return static_cast<double>(new_cycles.value_or(0)) - static_cast<double>(base_cycles.value_or(0));
}

std::optional<double> GroupChange::percent() const {
  if (!base_cycles || !new_cycles || *base_cycles == 0) return std::nullopt;
  return 100.0 * change() / static_cast<double>(*base_cycles);
}

std::optional<double> GroupChange::ratio() const {
  if (!base_cycles || !new_cycles || *base_cycles == 0) return std::nullopt;
  return static_cast<double>(*new_cycles) / static_cast<double>(*base_cycles);
}

std::optional<double> Comparison::growth_percent(const GroupChange& change) const {
  const std::uint64_t before = change.base_cycles.value_or(0);
  const std::uint64_t after = change.new_cycles.value_or(0);
  // A group that did not grow, including one with unchanged cycles, yields none and can never fail
  // the gate.
  if (after <= before) return std::nullopt;
  // For a group at 200 that grew to 236, the measure is 200, giving 18%. For a group absent in the
  // base at 50 new cycles, with a base total of 1000, the result is 5%.
  const std::uint64_t measure = before > 0 ? before : total.base_cycles.value_or(0);
  // With nothing to measure against, any growth is infinite and exceeds every finite threshold.
  if (measure == 0) return std::numeric_limits<double>::infinity();
  return 100.0 * (static_cast<double>(after) - static_cast<double>(before)) /
         static_cast<double>(measure);
}

bool Comparison::beyond(const GroupChange& change, double threshold_percent) const {
  const auto growth = growth_percent(change);
  return growth && *growth > threshold_percent;
}

std::size_t Comparison::count_beyond(double threshold_percent) const {
  const auto failed = std::count_if(groups.begin(), groups.end(), [&](const GroupChange& change) {
    return beyond(change, threshold_percent);
  });
  // The total is checked separately and adds at most one to the count.
  return static_cast<std::size_t>(failed) + (beyond(total, threshold_percent) ? 1 : 0);
}

Comparison compare_reports(const ProfileReport& base, const ProfileReport& next, SummaryKey by) {
  const auto base_totals = totals(base, by);
  const auto new_totals = totals(next, by);
  // The total starts with both sides engaged at 0, so add can accumulate into them with +=. Its
  // key and its label are both "total".
  Comparison comparison{.groups = {}, .total = {"total", "total", 0, 0}};
  const auto add = [&](const std::string& key, std::optional<std::uint64_t> before,
                       std::optional<std::uint64_t> after) {
    comparison.groups.push_back({key, group_label(key, by), before, after});
    *comparison.total.base_cycles += before.value_or(0);
    *comparison.total.new_cycles += after.value_or(0);
  };
  // Base groups come first, each paired with its new cycles if the key is present there. Then come
  // the groups found only in the new report. Within each pass, keys follow the map's order.
  for (const auto& [key, cycles] : base_totals) {
    const auto found = new_totals.find(key);
    add(key, cycles,
        found == new_totals.end() ? std::nullopt : std::optional<std::uint64_t>(found->second));
  }
  for (const auto& [key, cycles] : new_totals) {
    if (!base_totals.contains(key)) add(key, std::nullopt, cycles);
  }
  // stable_sort keeps that key order among groups with equal absolute change.
  std::stable_sort(
      comparison.groups.begin(), comparison.groups.end(),
      [](const auto& a, const auto& b) { return std::fabs(a.change()) > std::fabs(b.change()); });
  return comparison;
}

std::string compare_table(const Comparison& comparison, SummaryKey by,
                          std::optional<double> threshold_percent) {
  // Rows are held as pointers, so beyond_text can tell the total by its address. shown[r - 1]
  // matches rows[r] because rows[0] is the header.
  std::vector<const GroupChange*> shown;
  for (const GroupChange& change : comparison.groups) shown.push_back(&change);
  shown.push_back(&comparison.total);
  // The first heading is the key's name, looked up by the enum's value.
  std::vector<TableRow> rows = {{std::string(summary_key_names()[static_cast<std::size_t>(by)]),
                                 "base cycles", "new cycles", "change", "percent", "ratio"}};
  for (const GroupChange* change : shown) rows.push_back(table_row(*change));
  std::array<std::size_t, 6> widths{};
  for (const auto& row : rows) {
    for (std::size_t c = 0; c < row.size(); ++c)
      widths[c] = std::max(widths[c], display_width(row[c]));
  }
  std::string table;
  for (std::size_t r = 0; r < rows.size(); ++r) {
    std::string line;
    for (std::size_t c = 0; c < rows[r].size(); ++c) {
      if (c) line += "  ";
      line += padded(rows[r][c], widths[c], c > 0);
    }
    // The mark is appended after the padded cells and never to the header.
    if (r > 0) line += beyond_text(comparison, *shown[r - 1], threshold_percent);
    table += line + "\n";
  }
  return table;
}

}  // namespace vyr_tool
