#pragma once

// The checks on one segment that both validation and the tile image make, with one message each.

#include "vyr_package/application.hpp"

namespace vyr_package::detail {

// The end of the segment's memory, or "segment address overflow".
Result<std::uint32_t> segment_end(const Segment& segment);

// "invalid segment on tile ...": the segment lies outside the tile window or holds more data than
// memory.
PackageError invalid_segment(const TileImage& tile, const Segment& segment, std::uint32_t end);

}  // namespace vyr_package::detail
