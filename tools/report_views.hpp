#pragma once

#include <string>

#include "json_output.hpp"
#include "vyr_package/report_rows.hpp"

namespace vyr_tool {

// Per-tile summary: steps, total cycles and time, cycles per step kind, the longest steps.
std::string report_table(const vyr_package::ProfileReport& report, std::size_t longest_steps);

// The Chrome Trace Event Format that Perfetto and chrome://tracing open: one process for the
// device, one thread per tile, one complete event per sample, times in microseconds.
Json report_trace(const vyr_package::ProfileReport& report);

}  // namespace vyr_tool
