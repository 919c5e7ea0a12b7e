/*
 * Turns a profile report into flat per-sample records, as CSV or as JSON Lines. for_each_row walks
 * the tiles, then each tile's samples, in report order. For each sample it computes the cycle
 * count and, when the clock is known, the duration in microseconds, and then passes one SampleRow
 * to the writer. Both forms therefore emit the same rows in the same order.
 */
#include "report_export.hpp"

#include <charconv>
#include <optional>

#include "json_form.hpp"
#include "report_views.hpp"

namespace vyr_tool {

using namespace vyr_package;

namespace {

// The columns that describe one sample, shared by both forms.
struct SampleRow {
  std::uint32_t tile;
  // Refers into the report's sample and stays valid only for the duration of the visit call.
  const CycleSample& sample;
  std::uint32_t cycles;
  std::optional<double> microseconds;
};

template <class Visit>
void for_each_row(const ProfileReport& report, Visit&& visit) {
  for (const TileProfile& tile : report.tiles) {
    for (const CycleSample& sample : tile.samples) {
      const std::uint32_t cycles = cycles_between(sample.start_cycle, sample.end_cycle);
      std::optional<double> microseconds;
      // A 0 Hz clock leaves microseconds empty instead of dividing by zero; e.g. 500 cycles at 250
      // MHz gives 500 * 1e6 / 250e6 = 2 us.
      if (report.clock_hz != 0)
        microseconds = static_cast<double>(cycles) * 1e6 / static_cast<double>(report.clock_hz);
      visit(SampleRow{tile.physical_tile, sample, cycles, microseconds});
    }
  }
}

std::string csv_field(std::string_view text) {
  // Text without a comma, quote, CR or LF passes unquoted; otherwise every quote is doubled and
  // the whole is wrapped, so a"b becomes "a""b".
  if (text.find_first_of(",\"\r\n") == std::string_view::npos) return std::string(text);
  std::string quoted = "\"";
  for (char c : text) {
    if (c == '"') quoted += '"';
    quoted += c;
  }
  return quoted + '"';
}

// The shortest text that reads back as the same double, as the JSON form writes numbers.
std::string shortest(double value) {
  char text[32];
  const auto end = std::to_chars(text, text + sizeof text, value).ptr;
  return std::string(text, end);
}

}  // namespace

std::string report_csv(const ProfileReport& report) {
  std::string csv =
      "tile,index,kind,operation,kernel,start_cycle,end_cycle,cycles,microseconds\r\n";
  for_each_row(report, [&](const SampleRow& row) {
    // Text fields go through csv_field while numbers and the kind name are written bare, and an
    // absent time leaves the last column empty.
    const ProfileStep& step = row.sample.step;
    csv += std::to_string(row.tile) + ',' + std::to_string(step.local_index) + ',' +
           std::string(vyr_package::enum_name(step.kind)) + ',' + csv_field(step.operation) + ',' +
           csv_field(step.kernel) + ',' + std::to_string(row.sample.start_cycle) + ',' +
           std::to_string(row.sample.end_cycle) + ',' + std::to_string(row.cycles) + ',' +
           (row.microseconds ? shortest(*row.microseconds) : "") + "\r\n";
  });
  return csv;
}

std::string report_jsonl(const ProfileReport& report) {
  std::string lines;
  for_each_row(report, [&](const SampleRow& row) {
    // Kind, operation and kernel come from the step's JSON form, so they are spelled as the JSON
    // export spells them.
    const Json step = record_json(row.sample.step);
    Json object = {{"tile", row.tile},
                   {"index", row.sample.step.local_index},
                   {"kind", step["kind"]},
                   {"operation", step["operation"]},
                   {"kernel", step["kernel"]},
                   {"start_cycle", row.sample.start_cycle},
                   {"end_cycle", row.sample.end_cycle},
                   {"cycles", row.cycles},
                   {"microseconds", row.microseconds ? Json(*row.microseconds) : Json(nullptr)}};
    // The step's remaining fields follow the fixed columns; a name already set is never
    // overwritten, and local_index is skipped because it already appears as index.
    for (const auto& [name, value] : step.items()) {
      if (!object.contains(name) && name != "local_index") object[name] = value;
    }
    lines += object.dump() + '\n';
  });
  return lines;
}

}  // namespace vyr_tool
