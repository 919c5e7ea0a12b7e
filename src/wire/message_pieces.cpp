#include "wire/message_pieces.hpp"

#include <algorithm>

#include "core/failure.hpp"
#include "core/little_endian.hpp"
#include "core/message_format.hpp"

namespace vyr_package::detail {

namespace {

// The source of every padding and every last-word tail: at most a page less one word.
alignas(capnp::word) constexpr std::uint8_t kZeros[kPageBytes] = {};

std::span<const std::uint8_t> bytes_of(kj::ArrayPtr<const capnp::word> segment) {
  return {reinterpret_cast<const std::uint8_t*>(segment.begin()),
          segment.size() * sizeof(capnp::word)};
}

// The caller data a segment is, if it is one: its data start where the segment starts.
const ExternalData* external_of(kj::ArrayPtr<const capnp::word> segment,
                                std::span<const ExternalData> external) {
  const auto* begin = reinterpret_cast<const std::uint8_t*>(segment.begin());
  const auto found = std::find_if(external.begin(), external.end(), [&](const ExternalData& data) {
    return data.bytes.data() == begin;
  });
  return found == external.end() ? nullptr : &*found;
}

std::uint32_t segment_words(std::uint64_t words) {
  if (words > UINT32_MAX) {
    fail(PackageError::invalid(
        format_message("a message segment of {} words is more than its table can hold", words)));
  }
  return static_cast<std::uint32_t>(words);
}

}  // namespace

MessagePieces::MessagePieces(kj::ArrayPtr<const kj::ArrayPtr<const capnp::word>> segments,
                             std::span<const ExternalData> external,
                             std::optional<std::uint64_t> start_offset) {
  if (segments.size() > kMaxSegments) {
    fail(PackageError::invalid(
        format_message("message needs {} segments, more than stream readers accept ({})",
                       segments.size(), kMaxSegments)));
  }
  // The table: the segment count less one, each segment's length in words, padded to a word. It
  // is filled in last, once padding has lengthened the segments it applies to.
  table_.resize(((segments.size() + 2) & ~std::size_t{1}) * 4);
  std::vector<std::uint64_t> words(segments.size());
  const bool aligning = start_offset && *start_offset % sizeof(capnp::word) == 0;
  std::uint64_t position = (start_offset ? *start_offset : 0) + table_.size();
  pieces_.reserve(segments.size() * 3 + 1);
  add(table_);
  for (std::size_t i = 0; i < segments.size(); ++i) {
    const ExternalData* data = external_of(segments[i], external);
    if (i > 0 && aligning && data && data->bytes.size() >= kPageAlignedDataBytes) {
      const std::size_t padding = (kPageBytes - position % kPageBytes) % kPageBytes;
      add_zeros(padding);
      words[i - 1] += padding / sizeof(capnp::word);
      position += padding;
    }
    words[i] = segments[i].size();
    const auto segment = bytes_of(segments[i]);
    if (data) {
      add(data->bytes);
      add_zeros(segment.size() - data->bytes.size());
    } else {
      add(segment);
    }
    position += segment.size();
  }
  store_le32(static_cast<std::uint32_t>(segments.size() - 1), table_.data());
  for (std::size_t i = 0; i < words.size(); ++i)
    store_le32(segment_words(words[i]), table_.data() + 4 * (i + 1));
}

void MessagePieces::add(std::span<const std::uint8_t> piece) {
  if (piece.empty()) return;
  pieces_.push_back(piece);
  size_ += piece.size();
}

void MessagePieces::add_zeros(std::size_t count) {
  add(std::span<const std::uint8_t>(kZeros, count));
}

}  // namespace vyr_package::detail
