#pragma once

// Sending a built message to where its writer was asked to put it, shared by both writers: the
// segments go out as they are, never gathered into one flat copy first.

#include <capnp/message.h>

#include <cstdint>
#include <filesystem>
#include <span>
#include <vector>

#include "vyr_package/output_file.hpp"

namespace vyr_package::detail {

// The first segment of every message the library builds; later ones grow as the builder sees fit.
inline constexpr unsigned kFirstSegmentWords = 1024;

// Cap'n Proto's stream readers refuse 512 segments or more.
inline constexpr std::size_t kMaxSegments = 511;

// Segment data of at least this size is placed at a file offset that is a multiple of kPageBytes
// when the message goes to a file (or a descriptor, or a sink), so that a loader can hand it to a
// device straight from the mapped file.
inline constexpr std::size_t kPageBytes = 4096;
inline constexpr std::size_t kPageAlignedDataBytes = 64 * 1024;

// A message segment that is data in the caller's memory: the message layer sees it rounded up to
// whole words, and only `bytes` are read from it, the rest of its last word written as zeros.
struct ExternalData {
  std::span<const std::uint8_t> bytes;
};

// Where a writer sends its message: appended to a buffer (compact, as it always was), or with its
// large data page-aligned to a file, a descriptor (from its current position) or a sink (from the
// sink's first byte).
struct MessageOutput {
  enum Kind { Buffer, File, Descriptor, Sink } kind;
  std::vector<std::uint8_t>* buffer = nullptr;
  const std::filesystem::path* path = nullptr;
  const OutputFileOptions* file_options = nullptr;
  int fd = -1;
  const ByteSink* sink = nullptr;
};

// Sends the framed message to `output` and returns its size in bytes. `external` names the
// segments that are caller data. A buffer is left as it was on failure; a file is replaced whole or
// not at all. Throws kj::Exception or Failure; run it inside `guarded`.
std::uint64_t send_message(capnp::MessageBuilder& message, std::span<const ExternalData> external,
                           const MessageOutput& output);

}  // namespace vyr_package::detail
