// Naming changed segment bytes by the bindings, regions and symbols that lie on them. The places
// are indexed once per diff, sorted by tile and address, so each changed segment costs a search
// rather than a pass over every binding.

#include "diff/segment_meaning.hpp"

#include <algorithm>
#include <map>
#include <optional>

#include "vyr_package/dtypes.hpp"

namespace vyr_package::detail {

namespace {

// The index of element `element` in a C-order array of `shape`.
std::vector<std::uint64_t> unravel(std::uint64_t element, const std::vector<std::uint64_t>& shape) {
  std::vector<std::uint64_t> index(shape.size());
  for (std::size_t i = shape.size(); i-- > 0;) {
    if (shape[i] == 0) continue;
    index[i] = element % shape[i];
    element /= shape[i];
  }
  return index;
}

// Differing elements of one owner, counted as runs arrive in increasing order within a place.
struct Tally {
  std::uint64_t differing = 0;
  std::optional<std::uint64_t> last_counted, first_element;

  void add(std::uint64_t first, std::uint64_t last) {
    if (last_counted && first <= *last_counted) first = *last_counted + 1;
    if (first <= last) differing += last - first + 1;
    last_counted = std::max(last, last_counted.value_or(0));
    if (!first_element || first < *first_element) first_element = first;
  }
};

}  // namespace

void SegmentMeanings::index() {
  indexed_ = true;
  const std::pair<CoveredItem::Kind, const std::vector<Binding>*> lists[] = {
      {CoveredItem::Kind::Input, &metadata_.inputs},
      {CoveredItem::Kind::Output, &metadata_.outputs},
      {CoveredItem::Kind::Weight, &metadata_.weights}};
  for (const auto& [kind, bindings] : lists) {
    for (const Binding& binding : *bindings) {
      const std::size_t owner = owners_.size();
      CoveredItem item{.kind = kind, .name = binding.name};
      const auto byte_len = binding.byte_len();
      const std::uint64_t extent = byte_len ? *byte_len : 0;
      const auto layout = array_layout(binding, extent);
      item.counts_elements = layout.has_value();
      item.total = layout ? extent / layout->dtype->element_size : extent;
      element_size_.push_back(layout ? layout->dtype->element_size : 1);
      shapes_.push_back(layout ? layout->shape : std::vector<std::uint64_t>{});
      owners_.push_back(std::move(item));
      for (const RegionSlice& slice : binding.slices) {
        places_.push_back({slice.tile, slice.tile_address,
                           std::uint64_t{slice.tile_address} + slice.size, owner,
                           slice.file_offset});
      }
    }
  }
  for (const DebugRegion& region : metadata_.debug_regions) {
    places_.push_back({region.physical_tile, region.address,
                       std::uint64_t{region.address} + region.size, owners_.size(), 0});
    owners_.push_back({.kind = CoveredItem::Kind::Region,
                       .name = region.name,
                       .physical_tile = region.physical_tile,
                       .total = region.size});
    element_size_.push_back(1);
    shapes_.emplace_back();
  }
  std::sort(places_.begin(), places_.end());
  for (std::size_t i = 0; i < metadata_.debug_symbols.size(); ++i)
    symbols_.emplace_back(metadata_.debug_symbols[i].address, i);
  std::sort(symbols_.begin(), symbols_.end());
}

std::vector<CoveredItem> SegmentMeanings::explain(std::uint32_t physical_tile,
                                                  std::uint64_t address,
                                                  std::span<const DifferingRun> runs) {
  if (runs.empty()) return {};
  if (!indexed_) index();
  std::map<std::size_t, Tally> tallies;  // by owner, so items come out in owner order
  for (const std::uint32_t tile : {physical_tile, kUnboundDebugRegionTile}) {
    const auto [first, last] =
        std::equal_range(places_.begin(), places_.end(), Place{tile, 0, 0, 0, 0},
                         [](const Place& x, const Place& y) { return x.tile < y.tile; });
    for (auto place = first; place != last; ++place) {
      // The first run that ends after the place starts, then every run that starts before it ends.
      auto run = std::upper_bound(runs.begin(), runs.end(), place->start,
                                  [&](std::uint64_t start, const DifferingRun& candidate) {
                                    return start < address + candidate.offset + candidate.length;
                                  });
      const std::uint64_t size = element_size_[place->owner];
      for (; run != runs.end() && address + run->offset < place->end; ++run) {
        const std::uint64_t from = std::max(place->start, address + run->offset);
        const std::uint64_t to = std::min(place->end, address + run->offset + run->length);
        const std::uint64_t byte = place->file_offset + (from - place->start);
        const std::uint64_t last_byte = place->file_offset + (to - place->start) - 1;
        tallies[place->owner].add(byte / size, last_byte / size);
      }
    }
    if (tile == kUnboundDebugRegionTile) break;
  }
  std::vector<CoveredItem> items;
  for (const auto& [owner, tally] : tallies) {
    CoveredItem item = owners_[owner];
    item.differing = std::min(tally.differing, item.total);
    if (item.kind == CoveredItem::Kind::Region) {
      item.first_offset = *tally.first_element;
    } else {
      item.first_index = shapes_[owner].empty() && !item.counts_elements
                             ? std::vector<std::uint64_t>{*tally.first_element}
                             : unravel(*tally.first_element, shapes_[owner]);
    }
    items.push_back(std::move(item));
  }
  // The symbol at or before the first changed byte, if it lies in this segment.
  const std::uint64_t changed = address + runs.front().offset;
  const auto after = std::upper_bound(
      symbols_.begin(), symbols_.end(), changed,
      [](std::uint64_t wanted, const auto& symbol) { return wanted < symbol.first; });
  if (after != symbols_.begin() && std::prev(after)->first >= address) {
    const auto& [symbol_address, position] = *std::prev(after);
    items.push_back({.kind = CoveredItem::Kind::Symbol,
                     .name = metadata_.debug_symbols[position].name,
                     .first_offset = changed - symbol_address});
  }
  return items;
}

}  // namespace vyr_package::detail
