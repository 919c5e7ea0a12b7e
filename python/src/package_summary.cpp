/*
 * Turns a PackageSummary into a dict of plain Python values for display. Long lists are cut to at
 * most `shown` entries. Tiles and tensors over the limit keep the largest by image size or extent,
 * through shown_items, while tile runs and entry points keep the first `shown`. Each cut list has
 * a full count beside it (tile_count, tile_run_count, entry_point_count, tensor_counts), so a
 * reader can tell how much was left out.
 */
#include "package_summary.hpp"

#include <pybind11/stl.h>

#include <algorithm>
#include <numeric>
#include <string>
#include <vector>

namespace vyr_python {

namespace {

using vyr_package::BindingSummary;
using vyr_package::PackageSummary;
using vyr_package::TileSummary;

// A tensor's shape lists at most this many dimensions; the full rank is given separately.
constexpr std::size_t kShapeShown = 16;

// Indexes of the items to show: all in order when they fit, else the `shown` largest by `size`,
// largest first, ties in package order.
template <class T, class Size>
std::vector<std::size_t> shown_items(const std::vector<T>& items, std::size_t shown, Size size) {
  std::vector<std::size_t> order(items.size());
  std::iota(order.begin(), order.end(), std::size_t{0});
  if (items.size() <= shown) return order;
  // Only the first `shown` positions are sorted. For example, sizes [5, 9, 5, 1] with shown = 2
  // give indexes [1, 0]: 9 first, then the tie at 5 goes to the lower index.
  std::partial_sort(order.begin(), order.begin() + static_cast<std::ptrdiff_t>(shown), order.end(),
                    [&](std::size_t x, std::size_t y) {
                      const auto a = size(items[x]), b = size(items[y]);
                      // Larger size first; equal sizes keep package order, so the selection is
                      // deterministic.
                      return a != b ? a > b : x < y;
                    });
  order.resize(shown);
  return order;
}

// A tile without geometry ranks as size zero, so it comes last when tiles are cut.
std::uint64_t image_size(const TileSummary& tile) {
  return tile.geometry ? tile.geometry->image_size : 0;
}

py::object optional_int(const std::optional<std::uint64_t>& value) {
  return value ? py::object(py::int_(*value)) : py::object(py::none());
}

py::object tile_facts(const TileSummary& tile) {
  // The tuple holds the physical tile, segment count, data bytes, and image size or None when the
  // tile has no geometry.
  return py::make_tuple(tile.physical_tile, tile.segments, tile.data_bytes,
                        tile.geometry ? optional_int(tile.geometry->image_size) : py::none());
}

void add_tiles(py::dict& facts, const PackageSummary& summary, std::size_t shown) {
  py::list tiles;
  for (const std::size_t i : shown_items(summary.tiles, shown, image_size))
    tiles.append(tile_facts(summary.tiles[i]));
  facts["tiles"] = tiles;
  facts["tile_count"] = summary.tiles.size();
  std::vector<std::uint32_t> numbers;
  std::vector<std::uint64_t> images;
  for (const TileSummary& tile : summary.tiles) {
    numbers.push_back(tile.physical_tile);
    if (tile.geometry) images.push_back(tile.geometry->image_size);
  }
  const auto runs = vyr_package::number_runs(std::move(numbers));
  py::list run_list;
  // Runs keep the order number_runs returns them in; only the first `shown` are listed.
  for (std::size_t i = 0; i < runs.size() && i < shown; ++i)
    run_list.append(py::make_tuple(runs[i].first, runs[i].second));
  facts["tile_runs"] = run_list;
  facts["tile_run_count"] = runs.size();
  // On an empty vector both iterators are end(), so they are dereferenced only when `images` is
  // not empty. Tiles without geometry are not counted in the minimum or maximum.
  const auto [least, most] = std::minmax_element(images.begin(), images.end());
  facts["image_bytes_min"] = images.empty() ? py::none() : py::object(py::int_(*least));
  facts["image_bytes_max"] = images.empty() ? py::none() : py::object(py::int_(*most));
}

py::object tensor_facts(const char* kind, const BindingSummary& tensor) {
  const auto& shape = tensor.binding.shape;
  py::list dims;
  for (std::size_t i = 0; i < shape.size() && i < kShapeShown; ++i) dims.append(shape[i]);
  // The tuple holds the kind, name, dtype, up to kShapeShown dimensions, the full rank, the extent
  // or None, and the slice count.
  return py::make_tuple(kind, tensor.binding.name, tensor.binding.dtype, dims, shape.size(),
                        optional_int(tensor.extent), tensor.binding.slices.size());
}

void add_tensors(py::dict& facts, const PackageSummary& summary, std::size_t shown) {
  struct Kinded {
    const char* kind;
    const BindingSummary* tensor;
  };
  std::vector<Kinded> all;
  // Inputs, outputs and weights are pooled before ranking, so the tensors shown are the largest
  // across all three kinds, each tagged with its kind. The pointers stay valid as long as
  // `summary` does.
  for (const auto& [kind, list] :
       {std::pair{"input", &summary.inputs}, std::pair{"output", &summary.outputs},
        std::pair{"weight", &summary.weights}}) {
    for (const BindingSummary& tensor : *list) all.push_back({kind, &tensor});
  }
  py::list tensors;
  // A tensor with no known extent ranks as zero.
  const auto extent = [](const Kinded& k) { return k.tensor->extent.value_or(0); };
  for (const std::size_t i : shown_items(all, shown, extent))
    tensors.append(tensor_facts(all[i].kind, *all[i].tensor));
  facts["tensors"] = tensors;
  const auto& totals = summary.totals;
  // Each kind maps to a pair of its tensor count and its total bytes from the summary's totals.
  facts["tensor_counts"] =
      py::dict(py::arg("input") = py::make_tuple(summary.inputs.size(), totals.input_bytes),
               py::arg("output") = py::make_tuple(summary.outputs.size(), totals.output_bytes),
               py::arg("weight") = py::make_tuple(summary.weights.size(), totals.weight_bytes));
}

void add_profile_plans(py::dict& facts, const PackageSummary& summary) {
  const auto& totals = summary.totals;
  facts["profile_plans"] = summary.plans.size();
  facts["profile_steps"] = totals.profile_steps;
  py::dict by_kind;
  // Kind names become the dict's str keys, each mapped to its step count.
  for (const auto& [kind, count] : totals.steps_by_kind) by_kind[py::str(kind)] = count;
  facts["steps_by_kind"] = by_kind;
  facts["exchange_activities"] = totals.exchange_activities;
}

}  // namespace

py::dict summary_facts(const PackageSummary& summary, std::size_t shown) {
  const auto& app = summary.app;
  py::dict facts;
  facts["compiler_version"] = app.compiler_version;
  add_tiles(facts, summary, shown);
  facts["segments"] = summary.totals.segments;
  facts["data_bytes"] = summary.totals.data_bytes;
  facts["image_bytes"] = summary.totals.image_bytes;
  add_tensors(facts, summary, shown);
  py::list entry_points;
  // Entry points are not ranked; the first `shown` are listed in package order.
  for (std::size_t i = 0; i < app.entry_points.size() && i < shown; ++i)
    entry_points.append(py::str(app.entry_points[i].name));
  facts["entry_points"] = entry_points;
  facts["entry_point_count"] = app.entry_points.size();
  add_profile_plans(facts, summary);
  // Host pages and calls are reported only as counts.
  facts["host_pages"] = app.host_exchange.pages.size();
  facts["host_calls"] = app.host_exchange.calls.size();
  return facts;
}

}  // namespace vyr_python
