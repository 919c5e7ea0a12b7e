#pragma once

// A profile report as a table, one row per sample, tile by tile: the one table that every
// front-end shows (CSV, JSON Lines, Python records and DataFrames), so that a report gives the
// same cells wherever it is looked at.

#include <cstdint>
#include <functional>
#include <iosfwd>
#include <optional>
#include <span>
#include <string_view>

#include "vyr_package/export.hpp"
#include "vyr_package/profile.hpp"
#include "vyr_package/report_timeline.hpp"

namespace vyr_package {

struct ReportRow {
  std::uint32_t tile = 0;   // physical tile
  std::uint32_t index = 0;  // the step's local_index
  StepKind kind = StepKind::Exchange;
  std::string_view operation, kernel;
  std::uint32_t start_cycle = 0, end_cycle = 0;  // the raw 32-bit counter readings
  std::uint32_t cycles = 0;  // end - start, modulo 2^32 for a counter that wrapped between them
  // cycles at the report's clock, as sample_microseconds computes it; none when clock_hz is 0
  std::optional<double> microseconds;
  // start and end on the run's unwrapped timeline (report_timeline.hpp), in cycles from its first
  // sample and in microseconds (none when clock_hz is 0)
  std::uint64_t unwrapped_start_cycle = 0, unwrapped_end_cycle = 0;
  std::optional<double> start_microseconds, end_microseconds;
  const CycleSample* sample = nullptr;  // the rest of the step
};

// The columns of a row, in order, as every table names them. Columns are only ever added at the
// end, so that readers of older tables keep finding theirs.
VYR_PACKAGE_API std::span<const std::string_view> report_row_columns();

// `cycles` at `clock_hz` in microseconds, rounded once: cycles * 10^6 / clock_hz in double.
// Inline, as every table's time cells are computed with it, a million at a time.
inline std::optional<double> sample_microseconds(std::uint64_t cycles, std::uint64_t clock_hz) {
  if (clock_hz == 0) return std::nullopt;
  return static_cast<double>(cycles) * 1e6 / static_cast<double>(clock_hz);
}

// Calls `visit` with every row, tile by tile, sample by sample.
VYR_PACKAGE_API void for_each_report_row(const ProfileReport& report,
                                         const std::function<void(const ReportRow&)>& visit);

// RFC 4180 CSV with a header line of report_row_columns(), lines ending in CRLF; an empty
// microseconds cell when the clock is unknown. Written as it is made.
VYR_PACKAGE_API void write_report_csv(const ProfileReport& report, std::ostream& out);
// JSON Lines: one object per row with the row's columns, then the rest of the step (phase,
// epoch, metadata, exchange activities) in its JSON form.
VYR_PACKAGE_API void write_report_jsonl(const ProfileReport& report, std::ostream& out);

}  // namespace vyr_package
