#pragma once

// Deterministic packages for the benchmarks, and the runtime output buffer of a profiled run.

#include <cstdint>
#include <string>
#include <vector>

#include "vyr_package/vyr_package.hpp"

namespace vyr_bench {

struct Workload {
  std::string name;
  vyr_package::Application app;
  std::vector<std::uint8_t> package;     // app, written
  std::vector<std::uint8_t> run_output;  // a buffer holding every output, counters increasing
};

// `tiles` tiles, each one segment filling the whole tile window, and a few bindings.
vyr_package::Application blob_heavy(std::uint32_t tiles);
// `scale` 1.0 gives 1,472 tiles of 16 small segments, 20,000 bindings of 8 slices, 1,000 host
// calls of 64 slices and a 200-step plan per tile; the counts scale linearly.
vyr_package::Application metadata_heavy(double scale);

// `tiles` tiles of one small segment that each run a 200-step plan, and nothing else: 5,000 tiles
// give the profiled run of a million samples.
vyr_package::Application profiled_run(std::uint32_t tiles);

// Builds (once) and returns the named workload: profile_million, blob_heavy, blob_tenth,
// metadata_heavy,
// metadata_tenth, and colliding_ids / sequential_ids (65,000 tiles numbered to share one bucket of
// an identity-hashed table, or 0..64,999, and 200,000 binding slices looking one of them up).
const Workload& workload(const std::string& name);

// About the heap that the records of `app` take: every element's record and every text's and
// blob's bytes. The memory-bound baseline passes over a buffer of this size.
std::size_t records_bytes(const vyr_package::Application& app);

}  // namespace vyr_bench
