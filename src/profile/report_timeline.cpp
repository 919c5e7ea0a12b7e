// The run's time origin and each tile's place on it.

#include "vyr_package/report_timeline.hpp"

#include <algorithm>

namespace vyr_package {

std::vector<std::uint64_t> tile_origins(const ProfileReport& report) {
  // Each tile's first reading relative to the first tile that has one, as a signed 32-bit
  // difference: readings within 2^31 cycles of each other are ordered correctly across a wrap.
  std::vector<std::int64_t> offsets;
  offsets.reserve(report.tiles.size());
  const CycleSample* reference = nullptr;
  for (const TileProfile& tile : report.tiles) {
    if (tile.samples.empty()) {
      offsets.push_back(0);
      continue;
    }
    if (reference == nullptr) reference = &tile.samples.front();
    offsets.push_back(static_cast<std::int32_t>(
        cycles_between(reference->start_cycle, tile.samples.front().start_cycle)));
  }
  std::int64_t earliest = 0;
  for (std::size_t t = 0; t < offsets.size(); ++t) {
    if (!report.tiles[t].samples.empty()) earliest = std::min(earliest, offsets[t]);
  }
  std::vector<std::uint64_t> origins;
  origins.reserve(offsets.size());
  for (std::size_t t = 0; t < offsets.size(); ++t) {
    const bool sampled = !report.tiles[t].samples.empty();
    origins.push_back(sampled ? static_cast<std::uint64_t>(offsets[t] - earliest) : 0);
  }
  return origins;
}

}  // namespace vyr_package
