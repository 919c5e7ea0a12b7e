#pragma once

// Serialising a built message onto the end of a caller's buffer, shared by both writers.

#include <capnp/message.h>

#include <cstdint>
#include <vector>

namespace vyr_package::detail {

// The first segment of every message the library builds; later ones grow as the builder sees fit.
inline constexpr unsigned kFirstSegmentWords = 1024;

// Cap'n Proto's stream readers refuse 512 segments or more.
inline constexpr std::size_t kMaxSegments = 511;

// Appends the framed message to `output`, leaving the bytes already there in front; on failure
// nothing is appended. Throws kj::Exception or Failure; run it inside `guarded`.
void append_message(capnp::MessageBuilder& message, std::vector<std::uint8_t>& output);

}  // namespace vyr_package::detail
