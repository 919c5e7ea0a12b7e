#pragma once

#include <string>

#include "json_form.hpp"

namespace vyr_tool {

// Cycles between two raw 32-bit counter readings: a counter that wrapped between them is measured
// modulo 2^32, never as a negative or huge duration.
inline std::uint32_t cycles_between(std::uint32_t start, std::uint32_t end) {
  return end - start;
}

// Per-tile summary: steps, total cycles and time, cycles per step kind, the longest steps.
std::string report_table(const vyr_package::ProfileReport& report, std::size_t longest_steps);

// The Chrome Trace Event Format that Perfetto and chrome://tracing open: one process for the
// device, one thread per tile, one complete event per sample, times in microseconds.
Json report_trace(const vyr_package::ProfileReport& report);

}  // namespace vyr_tool
