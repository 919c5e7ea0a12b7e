#include "report_views.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <sstream>

#include "tool_error.hpp"
#include "vyr_package/terminal_text.hpp"

namespace vyr_tool {

using namespace vyr_package;

namespace {

constexpr int kDevicePid = 0;

std::string step_label(const ProfileStep& step) {
  if (!step.operation.empty() && !step.kernel.empty()) return step.operation + " / " + step.kernel;
  if (!step.operation.empty()) return step.operation;
  if (!step.kernel.empty()) return step.kernel;
  return "step " + std::to_string(step.local_index);
}

std::string microseconds(std::uint64_t cycles, std::uint64_t clock_hz) {
  const auto time = vyr_package::sample_microseconds(cycles, clock_hz);
  if (!time) return "-";
  char text[64];
  std::snprintf(text, sizeof text, "%.3f", *time);
  return text;
}

// Positions of each sample on one tile's unwrapped timeline, in cycles from its first start.
std::vector<std::pair<std::uint64_t, std::uint32_t>> unwrap(const TileProfile& tile) {
  std::vector<std::pair<std::uint64_t, std::uint32_t>> placed;
  placed.reserve(tile.samples.size());
  std::uint64_t position = 0;
  for (std::size_t i = 0; i < tile.samples.size(); ++i) {
    const CycleSample& sample = tile.samples[i];
    if (i > 0) {
      const CycleSample& previous = tile.samples[i - 1];
      position += vyr_package::cycles_between(previous.start_cycle, previous.end_cycle);
      position += vyr_package::cycles_between(previous.end_cycle, sample.start_cycle);
    }
    placed.emplace_back(position,
                        vyr_package::cycles_between(sample.start_cycle, sample.end_cycle));
  }
  return placed;
}

// Where each tile's first sample starts relative to the earliest one, in cycles. Counters are read
// as one device clock: two first readings are taken to lie within 2^31 cycles of each other, so a
// tile whose counter wrapped before the others started still lands after them.
std::vector<std::uint64_t> tile_origins(const ProfileReport& report) {
  std::vector<std::int64_t> deltas;
  const CycleSample* reference = nullptr;
  for (const TileProfile& tile : report.tiles) {
    if (tile.samples.empty()) {
      deltas.push_back(0);
      continue;
    }
    if (reference == nullptr) reference = &tile.samples.front();
    deltas.push_back(
        static_cast<std::int32_t>(tile.samples.front().start_cycle - reference->start_cycle));
  }
  const std::int64_t earliest =
      deltas.empty() ? 0 : *std::min_element(deltas.begin(), deltas.end());
  std::vector<std::uint64_t> origins;
  for (std::int64_t delta : deltas) origins.push_back(static_cast<std::uint64_t>(delta - earliest));
  return origins;
}

// Nanosecond resolution is what trace viewers show.
double cycles_to_ns(std::uint64_t cycles, std::uint64_t clock_hz) {
  return std::round(static_cast<double>(cycles) * 1e9 / static_cast<double>(clock_hz));
}

}  // namespace

std::string report_table(const ProfileReport& report, std::size_t longest_steps) {
  std::ostringstream os;
  os << "clock: " << report.clock_hz << " Hz, " << report.tiles.size() << " tiles\n";
  for (const TileProfile& tile : report.tiles) {
    std::uint64_t total = 0;
    std::map<std::string, std::uint64_t> by_kind;
    std::vector<std::pair<std::uint32_t, const CycleSample*>> durations;
    durations.reserve(tile.samples.size());
    for (const CycleSample& sample : tile.samples) {
      const std::uint32_t cycles =
          vyr_package::cycles_between(sample.start_cycle, sample.end_cycle);
      total += cycles;
      by_kind[std::string(enum_name(sample.step.kind))] += cycles;
      durations.emplace_back(cycles, &sample);
    }
    os << "\ntile " << tile.physical_tile << ": " << tile.samples.size() << " steps, " << total
       << " cycles, " << microseconds(total, report.clock_hz) << " us\n";
    for (const auto& [kind, cycles] : by_kind) {
      char share[32];
      std::snprintf(share, sizeof share, "%5.1f%%",
                    total ? 100.0 * static_cast<double>(cycles) / static_cast<double>(total) : 0.0);
      os << "  " << kind << ": " << cycles << " cycles (" << share << ")\n";
    }
    const std::size_t shown = std::min(longest_steps, durations.size());
    std::partial_sort(durations.begin(), durations.begin() + static_cast<std::ptrdiff_t>(shown),
                      durations.end(), [](const auto& a, const auto& b) {
                        return a.first != b.first
                                   ? a.first > b.first
                                   : a.second->step.local_index < b.second->step.local_index;
                      });
    if (shown > 0) os << "  longest steps:\n";
    for (std::size_t i = 0; i < shown; ++i) {
      const ProfileStep& step = durations[i].second->step;
      os << "    #" << step.local_index << " " << enum_name(step.kind) << " "
         << vyr_package::escape_for_terminal(step_label(step)) << ": " << durations[i].first
         << " cycles, " << microseconds(durations[i].first, report.clock_hz) << " us\n";
    }
  }
  return os.str();
}

Json report_trace(const ProfileReport& report) {
  if (report.clock_hz == 0) {
    throw ToolError("the report's clock frequency is 0 Hz: its cycles cannot be placed in time");
  }
  const auto origins = tile_origins(report);
  Json events = Json::array();
  events.push_back(
      {{"name", "process_name"}, {"ph", "M"}, {"pid", kDevicePid}, {"args", {{"name", "device"}}}});
  for (std::size_t t = 0; t < report.tiles.size(); ++t) {
    const TileProfile& tile = report.tiles[t];
    events.push_back({{"name", "thread_name"},
                      {"ph", "M"},
                      {"pid", kDevicePid},
                      {"tid", tile.physical_tile},
                      {"args", {{"name", "tile " + std::to_string(tile.physical_tile)}}}});
    const auto placed = unwrap(tile);
    for (std::size_t i = 0; i < tile.samples.size(); ++i) {
      const ProfileStep& step = tile.samples[i].step;
      // The end is rounded like the next start, so that adjacent slices meet instead of
      // overlapping.
      const std::uint64_t start = origins[t] + placed[i].first;
      const double start_ns = cycles_to_ns(start, report.clock_hz);
      const double end_ns = cycles_to_ns(start + placed[i].second, report.clock_hz);
      Json args = {{"operation", step.operation},
                   {"kernel", step.kernel},
                   {"kind", enum_name(step.kind)},
                   {"local_index", step.local_index},
                   {"phase", step.phase},
                   {"epoch", step.epoch},
                   {"cycles", placed[i].second},
                   {"start_cycle", tile.samples[i].start_cycle},
                   {"end_cycle", tile.samples[i].end_cycle}};
      for (const ProfileMetadata& m : step.metadata) args["metadata." + m.name] = m.value;
      if (!step.exchange_activities.empty())
        args["exchange_activities"] = record_json(step)["exchange_activities"];
      events.push_back({{"name", step_label(step)},
                        {"cat", enum_name(step.kind)},
                        {"ph", "X"},
                        {"pid", kDevicePid},
                        {"tid", tile.physical_tile},
                        {"ts", start_ns / 1e3},
                        {"dur", (end_ns - start_ns) / 1e3},
                        {"args", args}});
    }
  }
  return {{"traceEvents", events},
          {"displayTimeUnit", "ns"},
          {"otherData", {{"clock_hz", report.clock_hz}}}};
}

}  // namespace vyr_tool
