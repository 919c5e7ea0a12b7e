// Naming changed segment bytes by the bindings, regions and symbols that lie on them. The places
// are indexed once per diff, sorted by tile and address, so each changed segment costs a pass over
// its tile's places, and a tally only for the owners it names.

#include "diff/segment_meaning.hpp"

#include <algorithm>

#include "vyr_package/dtypes.hpp"

namespace vyr_package::detail {

namespace {

// The index of element `element` in a C-order array of `shape`.
std::vector<std::uint64_t> unravel(std::uint64_t element, const std::vector<std::uint64_t>& shape) {
  // Walks from the last dimension, which varies fastest in C order, taking each coordinate as a
  // remainder. For example, element 4 of shape {2, 3} gives 4 % 3 = 1, then 1 % 2 = 1, so {1, 1}.
  // A zero dimension is skipped and keeps coordinate 0.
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
    // Moves the start past the last element already counted, so an element shared by two runs is
    // counted once. For example, add(3, 5) then add(5, 7) counts 3..5 and then 6..7, for 5 in all.
    // A run lying wholly inside counted elements adds nothing.
    if (last_counted && first <= *last_counted) first = *last_counted + 1;
    if (first <= last) differing += last - first + 1;
    last_counted = std::max(last, last_counted.value_or(0));
    if (!first_element || first < *first_element) first_element = first;
  }
};

}  // namespace

// Fills owners_, element_size_ and shapes_ in parallel, one entry per input, output and weight
// binding in that order and then one per debug region. It also adds a place for each slice and
// region, each pointing back at its owner's index.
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
      // With an array layout the total counts elements, so 24 bytes of 4-byte elements gives 6.
      // Without one it counts bytes, and a binding with no byte length has total 0.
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
    // Pushed before its owner, so owners_.size() is the region's own index. file_offset 0 makes
    // tallied count bytes from the region's start.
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
  reach_.resize(places_.size());
  // reach_ is the running maximum of end within a tile and restarts at each new tile. For example,
  // places [0,100), [10,20) and [30,40) all reach 100, so the backward scan still finds a place
  // nested inside a longer one.
  for (std::size_t i = 0; i < places_.size(); ++i) {
    const bool same_tile = i > 0 && places_[i - 1].tile == places_[i].tile;
    reach_[i] = std::max(places_[i].end, same_tile ? reach_[i - 1] : 0);
  }
  for (std::size_t i = 0; i < metadata_.debug_symbols.size(); ++i)
    symbols_.emplace_back(metadata_.debug_symbols[i].address, i);
  std::sort(symbols_.begin(), symbols_.end());
}

std::pair<std::size_t, std::size_t> SegmentMeanings::places_on(std::uint32_t tile) const {
  const auto [first, last] =
      std::equal_range(places_.begin(), places_.end(), Place{tile, 0, 0, 0, 0},
                       [](const Place& x, const Place& y) { return x.tile < y.tile; });
  return {static_cast<std::size_t>(first - places_.begin()),
          static_cast<std::size_t>(last - places_.begin())};
}

template <class Visit>
void SegmentMeanings::each_covered_place(std::uint32_t physical_tile, std::uint64_t address,
                                         std::span<const DifferingRun> runs, Visit visit) const {
  const std::uint64_t first_changed = address + runs.front().offset;
  const std::uint64_t past_changed = address + runs.back().offset + runs.back().length;
  for (const std::uint32_t tile : {physical_tile, kUnboundDebugRegionTile}) {
    // Candidates: the places that start before the last changed byte, back to where no place up
    // to there reaches past the first changed byte.
    const auto [first, last] = places_on(tile);
    const auto starts_before = [&](const Place& place) { return place.start < past_changed; };
    // Within a tile, places are sorted by start, so starts_before holds for a prefix. stop is
    // therefore the first place starting at or after past_changed.
    const auto stop = static_cast<std::size_t>(
        std::partition_point(places_.begin() + static_cast<std::ptrdiff_t>(first),
                             places_.begin() + static_cast<std::ptrdiff_t>(last), starts_before) -
        places_.begin());
    std::size_t from = stop;
    while (from > first && reach_[from - 1] > first_changed) --from;
    for (std::size_t k = from; k < stop; ++k) {
      const Place& place = places_[k];
      // The first run that ends after the place starts lies on it if it starts before its end.
      const auto run =
          std::upper_bound(runs.begin(), runs.end(), place.start,
                           [&](std::uint64_t start, const DifferingRun& candidate) {
                             return start < address + candidate.offset + candidate.length;
                           });
      // Later runs start later, so if this run starts at or past the place's end, no run lies on
      // it.
      if (run != runs.end() && address + run->offset < place.end) visit(place, run);
    }
    // Stops here when the segment's tile is itself kUnboundDebugRegionTile, so its places are not
    // visited twice.
    if (tile == kUnboundDebugRegionTile) break;
  }
}

std::vector<std::size_t> SegmentMeanings::covering_owners(
    std::uint32_t physical_tile, std::uint64_t address, std::span<const DifferingRun> runs) const {
  std::vector<std::size_t> owners;
  each_covered_place(physical_tile, address, runs,
                     [&](const Place& place, auto) { owners.push_back(place.owner); });
  // A binding with several slices on the changed bytes is pushed once per slice. Sorting and
  // dropping duplicates gives the ascending order that tallied's binary search needs.
  std::sort(owners.begin(), owners.end());
  owners.erase(std::unique(owners.begin(), owners.end()), owners.end());
  return owners;
}

std::vector<CoveredItem> SegmentMeanings::tallied(std::span<const std::size_t> owners,
                                                  std::uint32_t physical_tile,
                                                  std::uint64_t address,
                                                  std::span<const DifferingRun> runs) const {
  std::vector<Tally> tallies(owners.size());
  each_covered_place(physical_tile, address, runs, [&](const Place& place, auto run) {
    const auto owner = std::lower_bound(owners.begin(), owners.end(), place.owner);
    if (owner == owners.end() || *owner != place.owner) return;
    Tally& tally = tallies[static_cast<std::size_t>(owner - owners.begin())];
    const std::uint64_t size = element_size_[place.owner];
    // Each run from the first one on the place is clipped to the place, moved into the owner's
    // byte image through file_offset, and divided by the element size. For example, with place
    // start 0x1000, file_offset 64 and element size 4, bytes 0x1004..0x100b become bytes 68..75,
    // which are elements 17..18.
    for (; run != runs.end() && address + run->offset < place.end; ++run) {
      const std::uint64_t from = std::max(place.start, address + run->offset);
      const std::uint64_t to = std::min(place.end, address + run->offset + run->length);
      const std::uint64_t byte = place.file_offset + (from - place.start);
      const std::uint64_t last_byte = place.file_offset + (to - place.start) - 1;
      tally.add(byte / size, last_byte / size);
    }
  });
  std::vector<CoveredItem> items;
  for (std::size_t i = 0; i < owners.size(); ++i) {
    CoveredItem item = owners_[owners[i]];
    item.differing = std::min(tallies[i].differing, item.total);
    // Every owner passed in had a place visited, and each visit adds at least one run, so
    // first_element is set.
    const std::uint64_t first = *tallies[i].first_element;
    if (item.kind == CoveredItem::Kind::Region) {
      item.first_offset = first;
    } else {
      // A binding with neither shape nor element type is indexed by flat byte. Otherwise the first
      // element is unravelled, so element 10 of shape {4, 8} gives {1, 2}.
      item.first_index = shapes_[owners[i]].empty() && !item.counts_elements
                             ? std::vector<std::uint64_t>{first}
                             : unravel(first, shapes_[owners[i]]);
    }
    items.push_back(std::move(item));
  }
  return items;
}

std::optional<CoveredItem> SegmentMeanings::symbol_before(std::uint64_t address,
                                                          std::uint64_t changed) const {
  const auto after = std::upper_bound(
      symbols_.begin(), symbols_.end(), changed,
      [](std::uint64_t wanted, const auto& symbol) { return wanted < symbol.first; });
  // after is the first symbol past changed, so the one before it is the last symbol at or before
  // changed. That symbol is refused if it starts before the segment's address.
  if (after == symbols_.begin() || std::prev(after)->first < address) return std::nullopt;
  const auto& [symbol_address, position] = *std::prev(after);
  return CoveredItem{.kind = CoveredItem::Kind::Symbol,
                     .name = metadata_.debug_symbols[position].name,
                     .first_offset = changed - symbol_address};
}

void SegmentMeanings::explain(std::uint32_t physical_tile, std::uint64_t address,
                              std::span<const DifferingRun> runs, Difference& difference) {
  difference.covers.clear();
  difference.cover_count = 0;
  if (runs.empty()) return;
  // The index is built on the first call that has runs and is reused for every later segment.
  if (!indexed_) index();
  const std::vector<std::size_t> owners = covering_owners(physical_tile, address, runs);
  // Only the lowest-indexed kKeptCovers owners are tallied, while cover_count counts them all. The
  // symbol, if any, is added after them.
  difference.covers = tallied(std::span(owners).first(std::min(owners.size(), kKeptCovers)),
                              physical_tile, address, runs);
  difference.cover_count = owners.size();
  if (auto symbol = symbol_before(address, address + runs.front().offset)) {
    difference.covers.push_back(std::move(*symbol));
    ++difference.cover_count;
  }
}

}  // namespace vyr_package::detail
