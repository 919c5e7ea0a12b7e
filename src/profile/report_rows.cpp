// The rows of a report and their two text tables.

#include "vyr_package/report_rows.hpp"

#include <array>
#include <charconv>
#include <nlohmann/json.hpp>
#include <ostream>
#include <string>

#include "vyr_package/json_form.hpp"

namespace vyr_package {

namespace {

constexpr std::array<std::string_view, 13> kColumns = {"tile",
                                                       "index",
                                                       "kind",
                                                       "operation",
                                                       "kernel",
                                                       "start_cycle",
                                                       "end_cycle",
                                                       "cycles",
                                                       "microseconds",
                                                       "unwrapped_start_cycle",
                                                       "unwrapped_end_cycle",
                                                       "start_microseconds",
                                                       "end_microseconds"};

void write_csv_field(std::ostream& out, std::string_view text) {
  if (text.find_first_of(",\"\r\n") == std::string_view::npos) {
    out << text;
    return;
  }
  out << '"';
  for (const char c : text) {
    if (c == '"') out << '"';
    out << c;
  }
  out << '"';
}

// The shortest text that reads back as the same double, as the JSON form writes numbers.
void write_shortest(std::ostream& out, double value) {
  char text[32];
  const auto end = std::to_chars(text, text + sizeof text, value).ptr;
  out.write(text, end - text);
}

// An empty cell for a time the report's clock cannot give.
void write_optional(std::ostream& out, const std::optional<double>& value) {
  if (value) write_shortest(out, *value);
}

}  // namespace

std::span<const std::string_view> report_row_columns() {
  return kColumns;
}

void for_each_report_row(const ProfileReport& report,
                         const std::function<void(const ReportRow&)>& visit) {
  const std::vector<std::uint64_t> origins = tile_origins(report);
  for (std::size_t t = 0; t < report.tiles.size(); ++t) {
    const TileProfile& tile = report.tiles[t];
    TileTimeline timeline(origins[t]);
    for (const CycleSample& sample : tile.samples) {
      const std::uint32_t cycles = cycles_between(sample.start_cycle, sample.end_cycle);
      const SamplePlacement placed = timeline.place(sample);
      visit(ReportRow{.tile = tile.physical_tile,
                      .index = sample.step.local_index,
                      .kind = sample.step.kind,
                      .operation = sample.step.operation,
                      .kernel = sample.step.kernel,
                      .start_cycle = sample.start_cycle,
                      .end_cycle = sample.end_cycle,
                      .cycles = cycles,
                      .microseconds = sample_microseconds(cycles, report.clock_hz),
                      .unwrapped_start_cycle = placed.start,
                      .unwrapped_end_cycle = placed.end,
                      .start_microseconds = sample_microseconds(placed.start, report.clock_hz),
                      .end_microseconds = sample_microseconds(placed.end, report.clock_hz),
                      .sample = &sample});
    }
  }
}

void write_report_csv(const ProfileReport& report, std::ostream& out) {
  for (std::size_t i = 0; i < kColumns.size(); ++i) out << (i ? "," : "") << kColumns[i];
  out << "\r\n";
  for_each_report_row(report, [&](const ReportRow& row) {
    out << row.tile << ',' << row.index << ',' << enum_name(row.kind) << ',';
    write_csv_field(out, row.operation);
    out << ',';
    write_csv_field(out, row.kernel);
    out << ',' << row.start_cycle << ',' << row.end_cycle << ',' << row.cycles << ',';
    write_optional(out, row.microseconds);
    out << ',' << row.unwrapped_start_cycle << ',' << row.unwrapped_end_cycle << ',';
    write_optional(out, row.start_microseconds);
    out << ',';
    write_optional(out, row.end_microseconds);
    out << "\r\n";
  });
}

void write_report_jsonl(const ProfileReport& report, std::ostream& out) {
  using Json = nlohmann::ordered_json;
  const auto optional_json = [](const std::optional<double>& value) {
    return value ? Json(*value) : Json(nullptr);
  };
  for_each_report_row(report, [&](const ReportRow& row) {
    const Json step = Json::parse(to_json(row.sample->step));
    Json object = {{"tile", row.tile},
                   {"index", row.index},
                   {"kind", step["kind"]},
                   {"operation", step["operation"]},
                   {"kernel", step["kernel"]},
                   {"start_cycle", row.start_cycle},
                   {"end_cycle", row.end_cycle},
                   {"cycles", row.cycles},
                   {"microseconds", optional_json(row.microseconds)},
                   {"unwrapped_start_cycle", row.unwrapped_start_cycle},
                   {"unwrapped_end_cycle", row.unwrapped_end_cycle},
                   {"start_microseconds", optional_json(row.start_microseconds)},
                   {"end_microseconds", optional_json(row.end_microseconds)}};
    for (const auto& [name, value] : step.items()) {
      if (!object.contains(name) && name != "local_index") object[name] = value;
    }
    out << object.dump() << '\n';
  });
}

}  // namespace vyr_package
