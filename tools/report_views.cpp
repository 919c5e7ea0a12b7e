/*
 * Renders profile reports as terminal text. report_table prints, for each tile, its total cycles,
 * a breakdown by step kind and its longest steps. summary_table gets the groups from
 * summarize_report, names each group's keys through group_label and aligns the result into
 * columns. Every time column goes through microseconds(), which prints "-" when
 * sample_microseconds gives no value.
 */
#include "report_views.hpp"

#include <algorithm>
#include <cstdio>
#include <map>
#include <sstream>

#include "text_format.hpp"
#include "tool_error.hpp"
#include "vyr_package/report_trace.hpp"
#include "vyr_package/terminal_text.hpp"

namespace vyr_tool {

using namespace vyr_package;

namespace {

std::string microseconds(std::uint64_t cycles, std::uint64_t clock_hz) {
  const auto time = vyr_package::sample_microseconds(cycles, clock_hz);
  if (!time) return "-";
  char text[64];
  // Three decimals, so 2.5 us prints as 2.500.
  std::snprintf(text, sizeof text, "%.3f", *time);
  return text;
}

}  // namespace

std::string report_table(const ProfileReport& report, std::size_t longest_steps) {
  std::ostringstream os;
  os << "clock: " << report.clock_hz << " Hz, " << report.tiles.size() << " tiles\n";
  for (const TileProfile& tile : report.tiles) {
    std::uint64_t total = 0;
    // std::map keeps the kinds sorted by name, so the breakdown lines come out alphabetically
    // whatever order the samples are in.
    std::map<std::string, std::uint64_t> by_kind;
    // Pairs each duration with a pointer into tile.samples, which stays unchanged while the
    // pointers are used, so that sorting moves only the pairs.
    std::vector<std::pair<std::uint32_t, const CycleSample*>> durations;
    durations.reserve(tile.samples.size());
    for (const CycleSample& sample : tile.samples) {
      const std::uint32_t cycles =
          vyr_package::cycles_between(sample.start_cycle, sample.end_cycle);
      // The total is 64-bit while each sample's count is 32-bit, so summing many samples does not
      // wrap at 2^32.
      total += cycles;
      by_kind[std::string(enum_name(sample.step.kind))] += cycles;
      durations.emplace_back(cycles, &sample);
    }
    os << "\ntile " << tile.physical_tile << ": " << tile.samples.size() << " steps, " << total
       << " cycles, " << microseconds(total, report.clock_hz) << " us\n";
    for (const auto& [kind, cycles] : by_kind) {
      char share[32];
      // A tile with no cycles shows 0.0% instead of dividing by zero; 300 of 1200 cycles prints "
      // 25.0%", padded to five characters before the sign.
      std::snprintf(share, sizeof share, "%5.1f%%",
                    total ? 100.0 * static_cast<double>(cycles) / static_cast<double>(total) : 0.0);
      os << "  " << kind << ": " << cycles << " cycles (" << share << ")\n";
    }
    // The list is capped at the tile's step count, so asking for 10 on a 3-step tile shows 3; only
    // those first entries get sorted.
    const std::size_t shown = std::min(longest_steps, durations.size());
    std::partial_sort(durations.begin(), durations.begin() + static_cast<std::ptrdiff_t>(shown),
                      durations.end(), [](const auto& a, const auto& b) {
                        // Longer steps come first, and equal durations fall back to the lower
                        // local index, so ties print in a repeatable order.
                        return a.first != b.first
                                   ? a.first > b.first
                                   : a.second->step.local_index < b.second->step.local_index;
                      });
    if (shown > 0) os << "  longest steps:\n";
    for (std::size_t i = 0; i < shown; ++i) {
      const ProfileStep& step = durations[i].second->step;
      os << "    #" << step.local_index << " " << enum_name(step.kind) << " "
         << vyr_package::shown_text(step_label(step)) << ": " << durations[i].first << " cycles, "
         << microseconds(durations[i].first, report.clock_hz) << " us\n";
    }
  }
  return os.str();
}

std::string group_label(const std::string& key, SummaryKey by) {
  if (by == SummaryKey::Tile) {
    std::string label = "tile ";  // appended: g++ 12 at -O3 warns falsely on "..." + text
    return label += key;
  }
  if (!key.empty()) return vyr_package::shown_text(key);
  return by == SummaryKey::Kernel ? "(no kernel)" : "(no operation)";
}

std::string summary_table(const ProfileReport& report, std::span<const SummaryKey> by) {
  const auto groups = summarize_report(report, by);
  // A failed summary becomes a ToolError that carries the library's message text.
  if (!groups) throw ToolError(groups.error().to_string());
  // Row 0 is the header: one column per grouping key, named by indexing summary_key_names with the
  // enum's value, then the five fixed columns.
  std::vector<std::vector<std::string>> rows(1);
  for (const SummaryKey key : by)
    rows[0].emplace_back(summary_key_names()[static_cast<std::size_t>(key)]);
  for (const char* title : {"samples", "cycles", "share", "mean cycles", "us"})
    rows[0].emplace_back(title);
  for (const SummaryGroup& group : *groups) {
    std::vector<std::string>& row = rows.emplace_back();
    for (std::size_t k = 0; k < by.size(); ++k) row.push_back(group_label(group.keys[k], by[k]));
    char share[32], mean[32];
    // group.share is a fraction printed as a percentage, so 0.253 prints as 25.3%.
    std::snprintf(share, sizeof share, "%.1f%%", 100.0 * group.share);
    std::snprintf(mean, sizeof mean, "%.1f", group.mean_cycles);
    row.insert(row.end(), {std::to_string(group.samples), std::to_string(group.cycles), share, mean,
                           microseconds(group.cycles, report.clock_hz)});
  }
  // Widths are measured in display columns across every row, header included, so each cell pads to
  // the widest in its column.
  std::vector<std::size_t> widths(rows[0].size());
  for (const auto& row : rows) {
    for (std::size_t c = 0; c < row.size(); ++c)
      widths[c] = std::max(widths[c], display_width(row[c]));
  }
  std::string table;
  for (const auto& row : rows) {
    std::string line;
    for (std::size_t c = 0; c < row.size(); ++c) {
      if (c) line += "  ";
      // The flag is true only for the value columns after the key columns, so those are padded
      // differently from the key columns.
      line += padded(row[c], widths[c], c >= by.size());
    }
    while (!line.empty() && line.back() == ' ') line.pop_back();
    table += line + "\n";
  }
  return table;
}

}  // namespace vyr_tool
