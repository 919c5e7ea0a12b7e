// The rows of a report and their two text tables.

#include "vyr_package/report_rows.hpp"

#include <algorithm>
#include <array>
#include <charconv>
#include <ostream>
#include <string>
#include <utility>

#include "json/compact_json.hpp"
#include "json/json_pieces.hpp"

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

// A CSV line is built whole and written at once: a stream's formatting per cell costs more than
// the cells.
void append_csv_text(std::string& line, std::string_view text) {
  if (std::none_of(text.begin(), text.end(),
                   [](char c) { return c == ',' || c == '"' || c == '\r' || c == '\n'; })) {
    line += text;
    return;
  }
  line += '"';
  for (const char c : text) {
    if (c == '"') line += '"';
    line += c;
  }
  line += '"';
}

// Lines are collected into pieces of about this size before the stream gets them.
constexpr std::size_t kPieceBytes = 64 * 1024;

void flush(std::string& piece, std::ostream& out) {
  out.write(piece.data(), static_cast<std::streamsize>(piece.size()));
  piece.clear();
}

// An empty cell for a time the report's clock cannot give.
void append_optional(std::string& line, const std::optional<double>& value) {
  if (value) detail::append_json_number(line, *value);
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
  std::string line;
  for (std::size_t i = 0; i < kColumns.size(); ++i) {
    if (i > 0) line += ',';
    line += kColumns[i];
  }
  line += "\r\n";
  for_each_report_row(report, [&](const ReportRow& row) {
    if (line.size() >= kPieceBytes) flush(line, out);
    detail::append_json_number(line, row.tile);
    line += ',';
    detail::append_json_number(line, row.index);
    line += ',';
    line += enum_name(row.kind);
    line += ',';
    append_csv_text(line, row.operation);
    line += ',';
    append_csv_text(line, row.kernel);
    for (const std::uint32_t cycles : {row.start_cycle, row.end_cycle, row.cycles}) {
      line += ',';
      detail::append_json_number(line, cycles);
    }
    line += ',';
    append_optional(line, row.microseconds);
    for (const std::uint64_t cycles : {row.unwrapped_start_cycle, row.unwrapped_end_cycle}) {
      line += ',';
      detail::append_json_number(line, cycles);
    }
    line += ',';
    append_optional(line, row.start_microseconds);
    line += ',';
    append_optional(line, row.end_microseconds);
    line += "\r\n";
  });
  flush(line, out);
}

void write_report_jsonl(const ProfileReport& report, std::ostream& out) {
  using detail::append_compact_json;
  std::string line;
  bool first = true;
  const auto entry = [&](std::string_view name, const auto& value) {
    if (!std::exchange(first, false)) line += ',';
    append_compact_json(name, line);
    line += ':';
    append_compact_json(value, line);
  };
  const auto time_entry = [&](std::string_view name, const std::optional<double>& value) {
    if (value)
      entry(name, *value);
    else
      entry(name, nullptr);
  };
  for_each_report_row(report, [&](const ReportRow& row) {
    if (line.size() >= kPieceBytes) flush(line, out);
    line += '{';
    first = true;
    entry("tile", row.tile);
    entry("index", row.index);
    entry("kind", row.kind);
    entry("operation", row.operation);
    entry("kernel", row.kernel);
    entry("start_cycle", row.start_cycle);
    entry("end_cycle", row.end_cycle);
    entry("cycles", row.cycles);
    time_entry("microseconds", row.microseconds);
    entry("unwrapped_start_cycle", row.unwrapped_start_cycle);
    entry("unwrapped_end_cycle", row.unwrapped_end_cycle);
    time_entry("start_microseconds", row.start_microseconds);
    time_entry("end_microseconds", row.end_microseconds);
    // The rest of the step, in its own order: what the columns above do not already give.
    for_each_field(row.sample->step, [&](std::string_view name, const auto& value) {
      if (name == "local_index" ||
          std::find(kColumns.begin(), kColumns.end(), name) != kColumns.end())
        return;
      entry(name, value);
    });
    line += "}\n";
  });
  flush(line, out);
}

}  // namespace vyr_package
