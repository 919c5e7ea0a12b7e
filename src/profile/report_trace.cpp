// The trace of a report, streamed event by event.

#include "vyr_package/report_trace.hpp"

#include <algorithm>
#include <cmath>
#include <numeric>
#include <ostream>
#include <span>
#include <vector>

#include "core/text_pieces.hpp"
#include "json/json_pieces.hpp"
#include "vyr_package/report_timeline.hpp"

namespace vyr_package {

namespace {

using detail::append_json_number;
using detail::append_json_string;

// Every event and the process name share this pid, and tiles are told apart by a tid equal to
// their physical tile.
constexpr int kDevicePid = 0;

// Nanosecond resolution is what trace viewers show.
double cycles_to_ns(std::uint64_t cycles, std::uint64_t clock_hz) {
  // 1500 cycles at 1 GHz give 1500 ns, and 1000 cycles at 3 MHz give 333333 ns after rounding.
  // write_report_trace rejects a zero clock before any call reaches this.
  return std::round(static_cast<double>(cycles) * 1e9 / static_cast<double>(clock_hz));
}

// ,"name":
void write_key(std::string& out, std::string_view name) {
  out += ',';
  append_json_string(out, name);
  out += ':';
}

// An activity field must be a bool, an integer or a described enum; a field of any other type does
// not compile.
void write_scalar(std::string& out, bool value) {
  out += value ? "true" : "false";
}
template <class T>
requires std::integral<T>
void write_scalar(std::string& out, T value) {
  append_json_number(out, value);
}
template <class T>
requires is_described_enum_v<T>
void write_scalar(std::string& out, T value) {
  append_json_string(out, enum_name(value));
}

void write_activities(std::string& out, const std::vector<ProfileExchangeActivity>& activities) {
  out += '[';
  for (std::size_t i = 0; i < activities.size(); ++i) {
    out += i ? ",{" : "{";
    bool first = true;
    for_each_field(activities[i], [&](std::string_view name, const auto& value) {
      if (!first) out += ',';
      first = false;
      append_json_string(out, name);
      out += ':';
      write_scalar(out, value);
    });
    out += '}';
  }
  out += ']';
}

// Each metadata name once, as "metadata.NAME", in the order names first appear. A JSON object
// holds one value per key, so a name given more than once takes the array of its values in order:
// the trace loses none of them, as the other exports do not.
void write_metadata(std::string& out, const std::vector<ProfileMetadata>& metadata) {
  // Positions grouped by name (stable, so each group keeps the given order), then the groups in
  // the order of their first positions: O(n log n) whatever the names.
  std::vector<std::size_t> by_name(metadata.size());
  // For names a, b, a, by_name sorts to [0, 2, 1], the groups are {0, 2} and {1}, and sorting by
  // first position puts a first. The output is "metadata.a":[v0,v2] followed by "metadata.b":v1.
  std::iota(by_name.begin(), by_name.end(), std::size_t{0});
  std::stable_sort(by_name.begin(), by_name.end(), [&](std::size_t a, std::size_t b) {
    return metadata[a].name < metadata[b].name;
  });
  std::vector<std::span<const std::size_t>> groups;
  for (std::size_t first = 0; first < by_name.size();) {
    std::size_t last = first + 1;
    const std::string& name = metadata[by_name[first]].name;
    while (last < by_name.size() && metadata[by_name[last]].name == name) ++last;
    groups.emplace_back(by_name.data() + first, last - first);
    first = last;
  }
  std::sort(groups.begin(), groups.end(),
            [](const auto& a, const auto& b) { return a.front() < b.front(); });
  std::string key = "metadata.";
  for (const auto group : groups) {
    // The key is cut back to its prefix on each round, so that one string is reused for every
    // name.
    key.resize(std::string_view("metadata.").size());
    key += metadata[group.front()].name;
    write_key(out, key);
    if (group.size() > 1) out += '[';
    for (std::size_t i = 0; i < group.size(); ++i) {
      if (i > 0) out += ',';
      append_json_string(out, metadata[group[i]].value);
    }
    if (group.size() > 1) out += ']';
  }
}

// The step's own fields, its counters and its metadata, as the event's args.
void write_args(std::string& out, const CycleSample& sample) {
  const ProfileStep& step = sample.step;
  // The object opens with operation and no comma, so that write_key's leading comma is right for
  // every entry after it.
  out += "{\"operation\":";
  append_json_string(out, step.operation);
  write_key(out, "kernel");
  append_json_string(out, step.kernel);
  write_key(out, "kind");
  append_json_string(out, enum_name(step.kind));
  // These numbers go out in a fixed order, with cycles taken from the two counters by
  // cycles_between.
  for (const auto& [name, value] :
       {std::pair<std::string_view, std::uint32_t>{"local_index", step.local_index},
        {"phase", step.phase},
        {"epoch", step.epoch},
        {"cycles", cycles_between(sample.start_cycle, sample.end_cycle)},
        {"start_cycle", sample.start_cycle},
        {"end_cycle", sample.end_cycle}}) {
    write_key(out, name);
    append_json_number(out, value);
  }
  write_metadata(out, step.metadata);
  if (!step.exchange_activities.empty()) {
    write_key(out, "exchange_activities");
    write_activities(out, step.exchange_activities);
  }
  out += '}';
}

void write_thread_name(std::string& out, std::uint32_t tile) {
  // Every event after the first starts with ",\n", which is correct because the process_name event
  // is always written first.
  out += ",\n{\"name\":\"thread_name\",\"ph\":\"M\",\"pid\":";
  append_json_number(out, kDevicePid);
  out += ",\"tid\":";
  append_json_number(out, tile);
  out += ",\"args\":{\"name\":\"tile ";
  append_json_number(out, tile);
  out += "\"}}";
}

void write_event(std::string& out, std::uint32_t tile, const CycleSample& sample,
                 SamplePlacement placed, std::uint64_t clock_hz) {
  // Both ends are rounded to whole nanoseconds before ts and dur are formed in microseconds. A
  // start of 2500 cycles at 1 GHz gives ts 2.5, and an event that begins where another ends shares
  // that value exactly.
  const double start_ns = cycles_to_ns(placed.start, clock_hz);
  const double end_ns = cycles_to_ns(placed.end, clock_hz);
  out += ",\n{\"name\":";
  append_json_string(out, step_label(sample.step));
  write_key(out, "cat");
  append_json_string(out, enum_name(sample.step.kind));
  out += ",\"ph\":\"X\",\"pid\":";
  append_json_number(out, kDevicePid);
  out += ",\"tid\":";
  append_json_number(out, tile);
  out += ",\"ts\":";
  append_json_number(out, start_ns / 1e3);
  out += ",\"dur\":";
  append_json_number(out, (end_ns - start_ns) / 1e3);
  out += ",\"args\":";
  write_args(out, sample);
  out += '}';
}

}  // namespace

// Operation "conv" with kernel "k1" gives "conv / k1"; a step with neither name and local index 7
// gives "step 7".
std::string step_label(const ProfileStep& step) {
  if (!step.operation.empty() && !step.kernel.empty()) return step.operation + " / " + step.kernel;
  if (!step.operation.empty()) return step.operation;
  if (!step.kernel.empty()) return step.kernel;
  return "step " + std::to_string(step.local_index);
}

Result<void> write_report_trace(const ProfileReport& report, std::ostream& out) {
  // The zero clock is rejected before any text is built, so nothing is written to `out`.
  if (report.clock_hz == 0) {
    return PackageError::invalid(
        "the report's clock frequency is 0 Hz: its cycles cannot be placed in time");
  }
  detail::TextPieces pieces(out);
  std::string& text = pieces.text();
  text += "{\"traceEvents\":[\n{\"name\":\"process_name\",\"ph\":\"M\",\"pid\":";
  append_json_number(text, kDevicePid);
  text += ",\"args\":{\"name\":\"device\"}}";
  // Every tile gets its thread's name, those without samples too.
  const std::vector<std::uint64_t> origins = tile_origins(report);
  for (std::size_t t = 0; t < report.tiles.size(); ++t) {
    const TileProfile& tile = report.tiles[t];
    write_thread_name(text, tile.physical_tile);
    // Each tile gets a fresh timeline from its own origin, and place is called once per sample in
    // record order.
    TileTimeline timeline(origins[t]);
    for (const CycleSample& sample : tile.samples) {
      // This is called between events and never in the middle of one.
      pieces.pass_on_when_full();
      write_event(text, tile.physical_tile, sample, timeline.place(sample), report.clock_hz);
    }
  }
  text += "\n],\n\"displayTimeUnit\":\"ns\",\"otherData\":{\"clock_hz\":";
  append_json_number(text, report.clock_hz);
  text += "}}\n";
  // The closing of the events array and the otherData object is passed on here, together with
  // whatever text is still held.
  pieces.pass_on();
  return {};
}

}  // namespace vyr_package
