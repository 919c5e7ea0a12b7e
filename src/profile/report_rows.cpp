// The rows of a report and their two text tables.

#include "vyr_package/report_rows.hpp"

#include <algorithm>
#include <array>
#include <charconv>
#include <ostream>
#include <string>
#include <type_traits>
#include <utility>

#include "core/text_pieces.hpp"
#include "json/compact_json.hpp"
#include "json/json_pieces.hpp"
#include "profile/report_walk.hpp"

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

// A text cell, quoted (RFC 4180) where it holds a comma, a quote or a line break.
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

// A time in fixed notation, the shortest that reads back as the same double: a column of
// "11000" and "1e+05" sorts and reads wrong in a spreadsheet.
void append_csv_decimal(std::string& line, double value) {
  char text[128];  // times lie within 2^64 cycles at 1 Hz and 1 cycle at 2^64 Hz: ~40 characters
  const auto written = std::to_chars(text, text + sizeof text, value, std::chars_format::fixed);
  if (written.ec == std::errc()) {
    line.append(text, static_cast<std::size_t>(written.ptr - text));
  } else {
    detail::append_json_number(line, value);
  }
}

// A cell as CSV: numbers as the shortest text that reads back as the same value, an empty cell
// for a time the report's clock cannot give.
template <class Value>
void append_csv_cell(std::string& line, const Value& value) {
  if constexpr (std::is_same_v<Value, std::string_view>) {
    append_csv_text(line, value);
  } else if constexpr (std::is_same_v<Value, StepKind>) {
    line += enum_name(value);
  } else if constexpr (std::is_same_v<Value, std::optional<double>>) {
    if (value) append_csv_decimal(line, *value);
  } else {
    detail::append_json_number(line, value);
  }
}

// Calls visit(name, value) for each cell of `row`, in the order of kColumns.
template <class Visit>
void for_each_cell(const ReportRow& row, Visit&& visit) {
  visit(kColumns[0], row.tile);
  visit(kColumns[1], row.index);
  visit(kColumns[2], row.kind);
  visit(kColumns[3], row.operation);
  visit(kColumns[4], row.kernel);
  visit(kColumns[5], row.start_cycle);
  visit(kColumns[6], row.end_cycle);
  visit(kColumns[7], row.cycles);
  visit(kColumns[8], row.microseconds);
  visit(kColumns[9], row.unwrapped_start_cycle);
  visit(kColumns[10], row.unwrapped_end_cycle);
  visit(kColumns[11], row.start_microseconds);
  visit(kColumns[12], row.end_microseconds);
}

}  // namespace

std::span<const std::string_view> report_row_columns() {
  return kColumns;
}

void for_each_report_row(const ProfileReport& report,
                         const std::function<void(const ReportRow&)>& visit) {
  detail::walk_report(report, [&](const TileProfile& tile, std::size_t, const CycleSample& sample,
                                  const SamplePlacement& placed) {
    const std::uint32_t cycles = cycles_between(sample.start_cycle, sample.end_cycle);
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
  });
}

void write_report_csv(const ProfileReport& report, std::ostream& out) {
  detail::TextPieces pieces(out);
  std::string& text = pieces.text();
  for (std::size_t i = 0; i < kColumns.size(); ++i) {
    if (i > 0) text += ',';
    text += kColumns[i];
  }
  text += "\r\n";
  for_each_report_row(report, [&](const ReportRow& row) {
    pieces.pass_on_when_full();
    bool first = true;
    for_each_cell(row, [&](std::string_view, const auto& value) {
      if (!std::exchange(first, false)) text += ',';
      append_csv_cell(text, value);
    });
    text += "\r\n";
  });
  pieces.pass_on();
}

void write_report_jsonl(const ProfileReport& report, std::ostream& out) {
  detail::TextPieces pieces(out);
  std::string& text = pieces.text();
  bool first = true;
  const auto entry = [&](std::string_view name, const auto& value) {
    if (!std::exchange(first, false)) text += ',';
    detail::append_compact_json(name, text);
    text += ':';
    if constexpr (std::is_same_v<std::decay_t<decltype(value)>, std::optional<double>>) {
      if (value)
        detail::append_compact_json(*value, text);
      else
        text += "null";
    } else {
      detail::append_compact_json(value, text);
    }
  };
  for_each_report_row(report, [&](const ReportRow& row) {
    pieces.pass_on_when_full();
    text += '{';
    first = true;
    for_each_cell(row, entry);
    // The rest of the step, in its own order: what the columns above do not already give.
    for_each_field(row.sample->step, [&](std::string_view name, const auto& value) {
      if (name == "local_index" ||
          std::find(kColumns.begin(), kColumns.end(), name) != kColumns.end())
        return;
      entry(name, value);
    });
    text += "}\n";
  });
  pieces.pass_on();
}

}  // namespace vyr_package
