#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "json_output.hpp"
#include "vyr_package/view.hpp"

namespace vyr_tool {

// A summary of a package for people: what each tile loads, where each tensor lives, the host
// exchange, and what is profiled. It refers into the package it summarizes.
struct TileSummary {
  const vyr_package::TileView& tile;
  std::uint64_t data_bytes = 0;
  std::optional<vyr_package::TileGeometry> geometry;  // none for a tile without an image
};

struct BindingSummary {
  const vyr_package::Binding& binding;
  std::optional<std::uint64_t> extent;  // none when it overflows
  std::vector<std::uint32_t> tiles;     // in the order the slices first name them
  std::optional<std::uint64_t> run_output_offset;
};

struct PlanSummary {
  const vyr_package::TileProfilePlan& plan;
  std::map<std::string, std::uint64_t> steps_by_kind;
  std::uint64_t exchange_activities = 0;
};

struct PackageSummary {
  const vyr_package::Application& app;  // the metadata: its `tiles` are the summaries'
  std::vector<TileSummary> tiles;
  std::vector<BindingSummary> inputs, outputs, weights;
  std::vector<PlanSummary> plans;
};

// The parts of a package `inspect` shows, as readelf's selectors choose them.
struct InspectSections {
  bool header = false;   // schema, target, compiler version, entry points, config writes
  bool tiles = false;    // per tile, a table of its segments
  bool tensors = false;  // inputs, outputs, weights
  bool host = false;     // the host exchange
  bool profile = false;  // profiling plans
  bool debug = false;    // debug symbols and regions

  bool any() const { return header || tiles || tensors || host || profile || debug; }
  static InspectSections all() { return {true, true, true, true, true, true}; }
};

PackageSummary summarize(const vyr_package::PackageView& package);
// The chosen sections, in the order above.
Json sections_json(const PackageSummary& summary, const InspectSections& sections);
std::string sections_text(const PackageSummary& summary, const InspectSections& sections);
// What fits one screen for any package: counts, totals, tile numbers as ranges, the largest
// items, and the selectors that show more.
Json overview_json(const PackageSummary& summary);
std::string overview_text(const PackageSummary& summary);

// Names quoted, with whatever could mislead a terminal escaped.
std::string quoted(const std::string& text);

}  // namespace vyr_tool
