#pragma once

// What a package holds, counted for people: per tile its segments, data bytes and image, per
// tensor its extent and the tiles its slices name, per profiling plan its steps by kind, and the
// package's totals. The tool's `inspect` and the Python module's summaries render these facts,
// so that both count alike.

#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "vyr_package/application.hpp"
#include "vyr_package/export.hpp"
#include "vyr_package/view.hpp"

namespace vyr_package {

struct TileSummary {
  std::uint32_t physical_tile = 0;
  std::uint64_t segments = 0;
  std::uint64_t data_bytes = 0;          // the segments' data, without zero-filled tails
  std::optional<TileGeometry> geometry;  // none for a tile without an image
};

struct BindingSummary {
  const Binding& binding;
  std::optional<std::uint64_t> extent;             // none when it overflows
  std::vector<std::uint32_t> tiles;                // in the order the slices first name them
  std::optional<std::uint64_t> run_output_offset;  // outputs only
};

struct PlanSummary {
  const TileProfilePlan& plan;
  std::map<std::string, std::uint64_t> steps_by_kind;  // keyed by the kind's name
  std::uint64_t exchange_activities = 0;
};

// A sum of byte sizes that may not fit in 64 bits: none when it does not (or when a binding's own
// extent overflows), never a wrapped value.
using ByteTotal = std::optional<std::uint64_t>;

struct PackageTotals {
  std::uint64_t segments = 0, data_bytes = 0, image_bytes = 0;
  ByteTotal input_bytes = 0, output_bytes = 0, weight_bytes = 0;
  ByteTotal host_page_bytes = 0;
  std::uint64_t host_slices = 0;
  std::uint64_t profile_steps = 0, exchange_activities = 0;
  std::map<std::string, std::uint64_t> steps_by_kind;
};

// Refers into the package it summarizes, which must outlive it. `app` holds every record but
// the tiles, whose facts are `tiles` (a view's metadata has an empty `tiles` list).
struct PackageSummary {
  const Application& app;
  std::vector<TileSummary> tiles;
  std::vector<BindingSummary> inputs, outputs, weights;
  std::vector<PlanSummary> plans;
  PackageTotals totals;
};

VYR_PACKAGE_API PackageSummary summarize(const PackageView& package);
VYR_PACKAGE_API PackageSummary summarize(const Application& package);

// The sorted, distinct numbers as [first, last] runs of consecutive numbers, so that 1,472 tiles
// read "0-1471".
VYR_PACKAGE_API std::vector<std::pair<std::uint32_t, std::uint32_t>> number_runs(
    std::vector<std::uint32_t> numbers);

}  // namespace vyr_package
