#pragma once

// Where a run's cycles went: whole-run totals of a profile report grouped by kernel, operation,
// step kind or tile, as a profiler's report gives them, and the folded stacks that flame-graph
// tools draw.

#include <cstdint>
#include <iosfwd>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "vyr_package/export.hpp"
#include "vyr_package/profile.hpp"
#include "vyr_package/result.hpp"

namespace vyr_package {

enum class SummaryKey : std::uint8_t { Kernel, Operation, Kind, Tile };

// "kernel", "operation", "kind", "tile": the keys' names, in the order of SummaryKey.
VYR_PACKAGE_API std::span<const std::string_view> summary_key_names();
// Fails with Invalid, naming the known keys, for any other name.
VYR_PACKAGE_API Result<SummaryKey> summary_key_from_name(std::string_view name);

struct SummaryGroup {
  // One text per grouping key, in the order asked: the kernel or operation ("" for a step
  // without one), the kind's name, or the tile's number in decimal.
  std::vector<std::string> keys;
  std::uint64_t samples = 0;
  std::uint64_t cycles = 0;  // each sample's cycles, as the report's rows give them
  double share = 0;          // of all the run's cycles, from 0 to 1; 0 for a run of 0 cycles
  double mean_cycles = 0;    // per sample
  std::optional<double> microseconds;  // the total at the report's clock; none at 0 Hz
};

// The groups of the run by `by` (one key or more, each at most once), the most cycles first,
// then in the order of their keys. Fails with Invalid for an empty or repeated key list.
VYR_PACKAGE_API Result<std::vector<SummaryGroup>> summarize_report(const ProfileReport& report,
                                                                   std::span<const SummaryKey> by);

// Folded stacks, one line per tile, operation and kernel: "tile N;operation;kernel cycles", the
// cycles summed over the tile's samples of that pair, tiles in report order and pairs sorted.
// This is the input of flamegraph.pl, inferno and speedscope. A frame never holds ';' (shown as
// ':') nor a line break (shown as a space); an empty name is "(no operation)" or "(no kernel)".
// Written as it is made: memory holds one tile's pairs at a time.
VYR_PACKAGE_API void write_report_folded(const ProfileReport& report, std::ostream& out);

}  // namespace vyr_package
