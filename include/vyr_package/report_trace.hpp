#pragma once

// A profile report as a trace that Perfetto and chrome://tracing open (the Chrome Trace Event
// Format): one process for the device, one thread per tile, one complete event per sample, placed
// on the run's unwrapped timeline (report_timeline.hpp).

#include <iosfwd>
#include <string>

#include "vyr_package/export.hpp"
#include "vyr_package/profile.hpp"
#include "vyr_package/result.hpp"

namespace vyr_package {

// A step's name as traces and tables show it: "operation / kernel", either alone, or "step N".
VYR_PACKAGE_API std::string step_label(const ProfileStep& step);

// Writes the trace as it is made, one event per line: memory stays flat whatever the number of
// samples. Times are in microseconds with nanosecond resolution; each slice's end is rounded like
// the next start, so adjacent slices meet instead of overlapping. Fails with Invalid, before
// writing anything, when clock_hz is 0: cycles cannot then be placed in time.
VYR_PACKAGE_API Result<void> write_report_trace(const ProfileReport& report, std::ostream& out);

}  // namespace vyr_package
