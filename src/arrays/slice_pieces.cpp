// A sweep over the slices' file ranges in offset order: at each boundary the covering slice with
// the highest index is the one whose bytes the image holds there.

#include "arrays/slice_pieces.hpp"

#include <algorithm>
#include <queue>
#include <tuple>

namespace vyr_package::detail {

namespace {

void append(std::vector<SlicePiece>& pieces, std::uint64_t from, std::uint64_t to,
            std::optional<std::size_t> slice) {
  if (!pieces.empty() && pieces.back().slice == slice) {
    pieces.back().size += to - from;
  } else {
    pieces.push_back({from, to - from, slice});
  }
}

}  // namespace

std::vector<SlicePiece> slice_pieces(const Binding& binding) {
  const std::vector<RegionSlice>& slices = binding.slices;
  std::vector<std::size_t> by_start;
  std::vector<std::uint64_t> bounds;
  for (std::size_t i = 0; i < slices.size(); ++i) {
    // An empty slice holds no bytes, but its offset still counts toward the extent.
    bounds.push_back(slices[i].file_offset + slices[i].size);
    if (slices[i].size == 0) continue;
    by_start.push_back(i);
    bounds.push_back(slices[i].file_offset);
  }
  std::sort(by_start.begin(), by_start.end(), [&](std::size_t x, std::size_t y) {
    return slices[x].file_offset < slices[y].file_offset;
  });
  std::sort(bounds.begin(), bounds.end());
  bounds.erase(std::unique(bounds.begin(), bounds.end()), bounds.end());

  std::vector<SlicePiece> pieces;
  std::priority_queue<std::size_t> covering;  // slices begun, the latest on top; ended ones linger
  std::size_t next = 0;
  std::uint64_t reached = 0;
  for (const std::uint64_t bound : bounds) {
    if (bound > reached) {
      while (!covering.empty() &&
             slices[covering.top()].file_offset + slices[covering.top()].size <= reached)
        covering.pop();
      append(pieces, reached, bound,
             covering.empty() ? std::nullopt : std::optional<std::size_t>(covering.top()));
      reached = bound;
    }
    for (; next < by_start.size() && slices[by_start[next]].file_offset == bound; ++next)
      covering.push(by_start[next]);
  }
  return pieces;
}

std::uint64_t distinct_tile_bytes(const Binding& binding) {
  std::vector<std::tuple<std::uint32_t, std::uint64_t, std::uint64_t>> ranges;
  for (const RegionSlice& slice : binding.slices) {
    if (slice.size != 0)
      ranges.emplace_back(slice.tile, slice.tile_address, slice.tile_address + slice.size);
  }
  std::sort(ranges.begin(), ranges.end());
  std::uint64_t distinct = 0, reached = 0;
  std::optional<std::uint32_t> tile;
  for (const auto& [on, start, end] : ranges) {
    if (on != tile) reached = 0;
    tile = on;
    const std::uint64_t from = std::max(start, reached);
    if (end > from) distinct += end - from;
    reached = std::max(reached, end);
  }
  return distinct;
}

}  // namespace vyr_package::detail
