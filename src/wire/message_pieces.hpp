#pragma once

// A built message as the byte pieces that frame it: the segment table, then every segment as it
// lies in memory, with zeros where a segment is padded.

#include <capnp/message.h>

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "wire/message_writer.hpp"

namespace vyr_package::detail {

class MessagePieces {
 public:
  // Frames `segments`, of which `external` are caller data. With `start_offset` (where the
  // message's first byte lands in a file), every external segment of at least
  // kPageAlignedDataBytes starts at a multiple of kPageBytes: the segment before it is declared
  // longer by the zero words that take it there, which every reader skips as unused space. Without
  // it, or when the start is not a whole word, nothing is padded.
  MessagePieces(kj::ArrayPtr<const kj::ArrayPtr<const capnp::word>> segments,
                std::span<const ExternalData> external, std::optional<std::uint64_t> start_offset);

  std::span<const std::span<const std::uint8_t>> pieces() const { return pieces_; }
  std::uint64_t size() const { return size_; }

 private:
  void add(std::span<const std::uint8_t> piece);
  void add_zeros(std::size_t count);

  std::vector<std::uint8_t> table_;  // the segment table, as written
  std::vector<std::span<const std::uint8_t>> pieces_;
  std::uint64_t size_ = 0;
};

}  // namespace vyr_package::detail
