// Whole-run totals of a report, grouped.

#include "vyr_package/report_summary.hpp"

#include <algorithm>
#include <array>
#include <map>

#include "vyr_package/report_rows.hpp"

namespace vyr_package {

namespace {

// The names are indexed by a SummaryKey's value, so their order must match the enum's values:
// summary_key_from_name casts a position back into a key.
constexpr std::array<std::string_view, 4> kKeyNames = {"kernel", "operation", "kind", "tile"};

// Each key's text for one row: names as they are, the kind by its enum name, and the tile as
// decimal. A value outside the four cases gets an empty text.
std::string key_text(const ReportRow& row, SummaryKey key) {
  switch (key) {
    case SummaryKey::Kernel:
      return std::string(row.kernel);
    case SummaryKey::Operation:
      return std::string(row.operation);
    case SummaryKey::Kind:
      return std::string(enum_name(row.kind));
    case SummaryKey::Tile:
      return std::to_string(row.tile);
  }
  return {};
}

Result<void> check_keys(std::span<const SummaryKey> by) {
  if (by.empty()) return PackageError::invalid("a summary needs at least one key to group by");
  // Each key is compared with the keys before it. For {kind, tile, kind}, the check fails at the
  // third key and names 'kind'.
  for (std::size_t i = 0; i < by.size(); ++i) {
    if (std::find(by.begin(), by.begin() + static_cast<std::ptrdiff_t>(i), by[i]) !=
        by.begin() + static_cast<std::ptrdiff_t>(i)) {
      return PackageError::invalid("a summary groups by '" +
                                   std::string(kKeyNames[static_cast<std::size_t>(by[i])]) +
                                   "' only once");
    }
  }
  return {};
}

}  // namespace

std::span<const std::string_view> summary_key_names() {
  return kKeyNames;
}

Result<SummaryKey> summary_key_from_name(std::string_view name) {
  const auto found = std::find(kKeyNames.begin(), kKeyNames.end(), name);
  if (found == kKeyNames.end()) {
    return PackageError::invalid("unknown summary key '" + std::string(name) +
                                 "': kernel, operation, kind or tile");
  }
  return static_cast<SummaryKey>(found - kKeyNames.begin());
}

Result<std::vector<SummaryGroup>> summarize_report(const ProfileReport& report,
                                                   std::span<const SummaryKey> by) {
  if (auto checked = check_keys(by); !checked) return std::move(checked).error();
  // The map is keyed by the key texts in the order of `by`. Grouping by kernel then tile gives
  // keys such as {"k", "3"}.
  std::map<std::vector<std::string>, SummaryGroup> groups;
  std::uint64_t run_cycles = 0;
  for_each_report_row(report, [&](const ReportRow& row) {
    std::vector<std::string> keys;
    keys.reserve(by.size());
    for (const SummaryKey key : by) keys.push_back(key_text(row, key));
    SummaryGroup& group = groups[keys];
    ++group.samples;
    group.cycles += row.cycles;
    run_cycles += row.cycles;
  });
  std::vector<SummaryGroup> summary;
  summary.reserve(groups.size());
  for (auto& [keys, group] : groups) {
    group.keys = keys;
    group.share =
        run_cycles ? static_cast<double>(group.cycles) / static_cast<double>(run_cycles) : 0.0;
    // A group exists only once a row has counted into it, so samples is at least 1 here. Share
    // falls back to 0 when the run has no cycles at all.
    group.mean_cycles = static_cast<double>(group.cycles) / static_cast<double>(group.samples);
    group.microseconds = sample_microseconds(group.cycles, report.clock_hz);
    summary.push_back(std::move(group));
  }
  // The map gave key order; a stable sort keeps it among equal totals.
  std::stable_sort(
      summary.begin(), summary.end(),
      [](const SummaryGroup& a, const SummaryGroup& b) { return a.cycles > b.cycles; });
  return summary;
}

}  // namespace vyr_package
