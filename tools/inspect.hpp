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

PackageSummary summarize(const vyr_package::PackageView& package);
Json summary_json(const PackageSummary& summary);
std::string summary_text(const PackageSummary& summary);

}  // namespace vyr_tool
