/*
 * Supplies the two segment checks that validation and tile images share: an overflow-checked end
 * of a segment's memory, and one invalid-segment error that shows the address and end after 0x.
 */
#include "rules/segment_rules.hpp"

#include "core/checked.hpp"
#include "core/message_format.hpp"

namespace vyr_package::detail {

Result<std::uint32_t> segment_end(std::uint32_t address, std::uint32_t memory_size) {
  const auto end = checked_add(address, memory_size);
  if (!end) return PackageError::invalid("segment address overflow");
  return *end;
}

PackageError invalid_segment(std::uint32_t physical_tile, std::uint32_t address, std::uint32_t end,
                             std::uint32_t memory_size, std::size_t data_size) {
  return PackageError::invalid(format_message(
      "invalid segment on tile {}: address=0x{} end=0x{} memory_size={} data_size={}",
      physical_tile, Hex{address}, Hex{end}, memory_size, data_size));
}

}  // namespace vyr_package::detail
