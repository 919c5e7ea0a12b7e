#pragma once

// The one walk over a report's samples that its rows and its columns make: tile by tile, each
// sample with its place on the run's unwrapped timeline.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "vyr_package/profile.hpp"
#include "vyr_package/report_timeline.hpp"

namespace vyr_package::detail {

// Calls visit(tile, index in the tile, sample, placement) for every sample.
template <class Visit>
void walk_report(const ProfileReport& report, Visit&& visit) {
  const std::vector<std::uint64_t> origins = tile_origins(report);
  for (std::size_t t = 0; t < report.tiles.size(); ++t) {
    const TileProfile& tile = report.tiles[t];
    TileTimeline timeline(origins[t]);
    for (std::size_t i = 0; i < tile.samples.size(); ++i)
      visit(tile, i, tile.samples[i], timeline.place(tile.samples[i]));
  }
}

}  // namespace vyr_package::detail
