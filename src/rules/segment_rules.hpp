#pragma once

// The checks on one segment that both validation and the tile image make, with one message each,
// for records' segments and views' alike.

#include <cstddef>
#include <cstdint>

#include "vyr_package/application.hpp"

namespace vyr_package::detail {

// The end of the segment's memory, or "segment address overflow".
Result<std::uint32_t> segment_end(std::uint32_t address, std::uint32_t memory_size);

template <class SegmentRecord>
Result<std::uint32_t> segment_end(const SegmentRecord& segment) {
  return segment_end(segment.address, segment.memory_size);
}

// "invalid segment on tile ...": the segment lies outside the tile window or holds more data than
// memory.
PackageError invalid_segment(std::uint32_t physical_tile, std::uint32_t address, std::uint32_t end,
                             std::uint32_t memory_size, std::size_t data_size);

template <class Tile, class SegmentRecord>
PackageError invalid_segment(const Tile& tile, const SegmentRecord& segment, std::uint32_t end) {
  return invalid_segment(tile.physical_tile, segment.address, end, segment.memory_size,
                         segment.data.size());
}

}  // namespace vyr_package::detail
