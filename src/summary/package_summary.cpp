/*
 * Builds a PackageSummary of counts and byte totals for a package given either as records or as a
 * view. The non-tile parts always come from Application records, while tiles are summarized from
 * whichever tile type the package offers, with geometry asked of the package itself. A byte total
 * becomes unknown once one size in it is unknown or a sum overflows. number_runs separately
 * compresses numbers into inclusive consecutive ranges.
 */
#include "vyr_package/package_summary.hpp"

#include <algorithm>

#include "core/checked.hpp"

namespace vyr_package {

namespace {

// A TileImage or a TileView, whose segments' data is a vector or a span.
template <class Package, class Tile>
TileSummary summarize_tile(const Package& package, const Tile& tile) {
  TileSummary out{.physical_tile = tile.physical_tile, .segments = tile.segments.size()};
  for (const auto& segment : tile.segments) out.data_bytes += segment.data.size();
  // A tile whose geometry fails, such as one with no segments, is left without geometry and so
  // adds nothing to image_bytes.
  if (const auto geometry = package.tile_geometry(tile.physical_tile)) out.geometry = *geometry;
  return out;
}

BindingSummary summarize_binding(const Binding& binding) {
  BindingSummary out{.binding = binding};
  // A binding whose byte length fails keeps no extent, which add_bytes turns into an unknown
  // input, output or weight total.
  if (const auto extent = binding.byte_len()) out.extent = *extent;
  for (const RegionSlice& slice : binding.slices) {
    // The linear search keeps tiles in first-seen order without repeats; for example, slices on
    // tiles 3, 1, 3 give [3, 1].
    if (std::find(out.tiles.begin(), out.tiles.end(), slice.tile) == out.tiles.end()) {
      out.tiles.push_back(slice.tile);
    }
  }
  return out;
}

// Adds `bytes` to `total`; a sum past 64 bits, or an unknown size, makes the total unknown.
void add_bytes(ByteTotal& total, std::optional<std::uint64_t> bytes) {
  // Once a total is unknown it stays unknown, because nullopt absorbs every later addition.
  total = total && bytes ? detail::checked_add(*total, *bytes) : std::nullopt;
}

std::vector<BindingSummary> summarize_bindings(const std::vector<Binding>& bindings,
                                               ByteTotal& total) {
  std::vector<BindingSummary> out;
  for (const Binding& binding : bindings) {
    out.push_back(summarize_binding(binding));
    add_bytes(total, out.back().extent);
  }
  return out;
}

PlanSummary summarize_plan(const TileProfilePlan& plan) {
  PlanSummary out{.plan = plan};
  for (const ProfileStep& step : plan.steps) {
    // Counts are keyed by the kind's name as a string, so add_plan_totals can merge them across
    // plans by name.
    ++out.steps_by_kind[std::string(enum_name(step.kind))];
    out.exchange_activities += step.exchange_activities.size();
  }
  return out;
}

void add_tile_totals(PackageTotals& totals, const TileSummary& tile) {
  totals.segments += tile.segments;
  totals.data_bytes += tile.data_bytes;
  if (tile.geometry) totals.image_bytes += tile.geometry->image_size;
}

void add_plan_totals(PackageTotals& totals, const PlanSummary& plan) {
  totals.profile_steps += plan.plan.steps.size();
  totals.exchange_activities += plan.exchange_activities;
  for (const auto& [kind, count] : plan.steps_by_kind) totals.steps_by_kind[kind] += count;
}

// Everything but the tiles, from the records in `app`.
PackageSummary summarize_records(const Application& app) {
  PackageSummary out{.app = app};
  PackageTotals& totals = out.totals;
  out.inputs = summarize_bindings(app.inputs, totals.input_bytes);
  out.outputs = summarize_bindings(app.outputs, totals.output_bytes);
  out.weights = summarize_bindings(app.weights, totals.weight_bytes);
  for (BindingSummary& output : out.outputs) {
    // Outputs with no matching run output keep their default offset.
    if (const auto found = app.output_binding(output.binding.name)) {
      output.run_output_offset = found->base;
    }
  }
  for (const TileProfilePlan& plan : app.profile_tiles) {
    out.plans.push_back(summarize_plan(plan));
    add_plan_totals(totals, out.plans.back());
  }
  for (const HostPage& page : app.host_exchange.pages) add_bytes(totals.host_page_bytes, page.size);
  for (const HostCall& call : app.host_exchange.calls)
    totals.host_slices += call.inputs.size() + call.outputs.size();
  return out;
}

template <class Package, class Tiles>
PackageSummary summarize_package(const Package& package, const Application& records,
                                 const Tiles& tiles) {
  // Records are summarized first, so the tile loop adds onto totals that summarize_records began.
  PackageSummary out = summarize_records(records);
  out.tiles.reserve(tiles.size());
  for (const auto& tile : tiles) {
    out.tiles.push_back(summarize_tile(package, tile));
    add_tile_totals(out.totals, out.tiles.back());
  }
  return out;
}

}  // namespace

PackageSummary summarize(const PackageView& package) {
  // A view's metadata supplies the records, and its tiles() supplies TileViews whose data lies in
  // the package's bytes.
  return summarize_package(package, package.metadata(), package.tiles());
}

PackageSummary summarize(const Application& package) {
  return summarize_package(package, package, package.tiles);
}

std::vector<std::pair<std::uint32_t, std::uint32_t>> number_runs(
    std::vector<std::uint32_t> numbers) {
  // Sorting and removing duplicates first makes each run maximal; for example, {5, 3, 4, 4, 9}
  // becomes [(3,5), (9,9)].
  std::sort(numbers.begin(), numbers.end());
  numbers.erase(std::unique(numbers.begin(), numbers.end()), numbers.end());
  std::vector<std::pair<std::uint32_t, std::uint32_t>> runs;
  for (const std::uint32_t number : numbers) {
    if (!runs.empty() && runs.back().second + 1 == number)
      runs.back().second = number;
    else
      runs.emplace_back(number, number);
  }
  return runs;
}

}  // namespace vyr_package
