/*
 * Gives validation and the tile image one overflow-checked segment end and one message for a
 * segment that breaks its placement rules, so both report such a fault in the same words.
 */
#include "segment_rules.hpp"

#include "checked.hpp"
#include "message_format.hpp"

namespace vyr_package::detail {

Result<std::uint32_t> segment_end(const Segment& segment) {
  // An end beyond the 32-bit result fails here rather than wrapping to a small address that could
  // pass a window test.
  const auto end = checked_add(segment.address, segment.memory_size);
  if (!end) return PackageError::invalid("segment address overflow");
  return *end;
}

PackageError invalid_segment(const TileImage& tile, const Segment& segment, std::uint32_t end) {
  return PackageError::invalid(format_message(
      "invalid segment on tile {}: address=0x{} end=0x{} memory_size={} data_size={}",
      tile.physical_tile, Hex{segment.address}, Hex{end}, segment.memory_size,
      segment.data.size()));
}

}  // namespace vyr_package::detail
