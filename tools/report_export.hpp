#pragma once

// Profile reports as one record per sample, the shape that data frames, query engines and
// spreadsheets load directly.

#include <string>

#include "vyr_package/profile.hpp"

namespace vyr_tool {

// A header line, then one row per sample:
// tile,index,kind,operation,kernel,start_cycle,end_cycle,cycles,microseconds
// Quoted as RFC 4180 says (CRLF line ends; fields holding a comma, quote or line break in double
// quotes, quotes doubled). Microseconds are empty when the report's clock is 0 Hz.
std::string report_csv(const vyr_package::ProfileReport& report);

// One JSON object per line and sample: the CSV's columns, then the rest of the step (phase, epoch,
// metadata, exchange activities, exchange event cycles). Microseconds are null at 0 Hz.
std::string report_jsonl(const vyr_package::ProfileReport& report);

}  // namespace vyr_tool
