/*
 * Turns a stream-framed message into a FramedMessage, from a byte span or from an istream. The
 * framing is a little-endian segment table followed by the segments. The table holds the segment
 * count minus one, then one 32-bit word count per segment, padded to a whole word. Both paths
 * measure the table with table_bytes, read the sizes with parse_sizes and lay out the segments
 * with Framer::place. A word-aligned span is used in place and an unaligned one is copied, while a
 * stream is read in bounded pieces into owned storage that grows only as bytes arrive. The file
 * also builds reader options whose traversal limit scales with the message, and it rewrites the
 * message layer's traversal refusal into an explanation.
 */
#include "wire/message_frame.hpp"

#include <algorithm>
#include <cstring>

#include "core/checked.hpp"
#include "core/little_endian.hpp"
#include "core/message_format.hpp"
#include "vyr_package/wire.hpp"

namespace vyr_package::detail {

namespace {

// Each capnp::word is 8 bytes, and the segment sizes in the table count words.
constexpr std::uint64_t kWordBytes = sizeof(capnp::word);
// Stream input is read in pieces of at most this size, so a lying table costs little memory.
constexpr std::size_t kStreamChunkBytes = std::size_t{1} << 20;
// Once storage has grown to hold them, the segments' bytes are read in pieces of at most this size.
constexpr std::size_t kStreamPieceBytes = kStreamChunkBytes * 64;
// Readers may traverse twice the message's words before the limit refuses them.
constexpr std::uint64_t kTraversalFactor = 2;
// The message layer's own default traversal limit: 8 Mi words, 64 MiB.
constexpr std::uint64_t kTraversalFloorWords = std::uint64_t{8} << 20;

// Framing errors use the message layer's capnp kind "FAILED", so they are reported like its own
// errors.
PackageError framing_error(std::string description) {
  return PackageError::capnp("FAILED", std::move(description));
}

PackageError ends_in_table() {
  return framing_error("message ends prematurely in segment table");
}

PackageError ends_in_segments(std::uint64_t declared, std::uint64_t available) {
  return framing_error(format_message(
      "message ends prematurely: segment table declares {} bytes of segments, input holds {} bytes",
      declared, available));
}

// Bytes of the segment table: the count, one size per segment, padded to a whole word.
std::uint64_t table_bytes(std::uint64_t segment_count) {
  // Example: a count field of 0 means one segment, so two 4-byte entries, 8 bytes. Two segments
  // need three entries, padded to four, so 16 bytes.
  const std::uint64_t entries = segment_count + 1;
  return (entries + (entries & 1)) * 4;
}

struct SegmentSizes {
  std::vector<std::uint32_t> words;
  std::uint64_t total_bytes = 0;
};

// Expects table to hold at least table_bytes(segment_count) bytes; each caller checks for that or
// reads that much first. The sizes are read little-endian starting at offset 4, just after the
// count.
Result<SegmentSizes> parse_sizes(const std::uint8_t* table, std::uint64_t segment_count) {
  SegmentSizes sizes;
  sizes.words.reserve(segment_count);
  std::uint64_t total_words = 0;  // at most 2^32 segments of under 2^32 words: no wrap
  for (std::uint64_t i = 0; i < segment_count; ++i) {
    const std::uint32_t words = load_le32(table + 4 + 4 * i);
    sizes.words.push_back(words);
    total_words += words;
  }
  // Checked because the word total can approach 2^64, so eight bytes per word can overflow.
  const auto bytes = checked_mul(total_words, kWordBytes);
  if (!bytes) return framing_error("message is too large: its segments exceed 2^64 bytes");
  sizes.total_bytes = *bytes;
  return sizes;
}

// Returns false on a short read or a thrown stream exception; gcount then tells the caller how
// much arrived.
bool read_exact(std::istream& input, void* destination, std::size_t size) {
  try {
    input.read(static_cast<char*>(destination), static_cast<std::streamsize>(size));
    return static_cast<std::size_t>(input.gcount()) == size;
  } catch (const std::exception&) {
    return false;
  }
}

// Bytes left in a seekable stream; none for a pipe or a terminal.
std::optional<std::uint64_t> remaining_bytes(std::istream& input) {
  try {
    std::streambuf* buffer = input.rdbuf();
    if (buffer == nullptr || !input.good()) return std::nullopt;
    // Measures by seeking to the end and back. A stream that refuses to seek reports -1 and is
    // treated as having an unknown length.
    const auto here = buffer->pubseekoff(0, std::ios_base::cur, std::ios_base::in);
    if (here == std::streampos(std::streamoff(-1))) return std::nullopt;
    const auto end = buffer->pubseekoff(0, std::ios_base::end, std::ios_base::in);
    // Restores the read position before the result is used, so measuring consumes no input.
    buffer->pubseekpos(here, std::ios_base::in);
    if (end == std::streampos(std::streamoff(-1)) || end < here) return std::nullopt;
    return static_cast<std::uint64_t>(end - here);
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

// Reads `size` bytes into word-aligned storage. Without a known stream length the storage
// grows with the data that actually arrives, never ahead of it by more than it holds.
Result<std::unique_ptr<capnp::word[]>> read_words(std::istream& input, std::uint64_t size) {
  const auto remaining = remaining_bytes(input);
  // A seekable stream that is too short fails here, before any storage is allocated.
  if (remaining && *remaining < size) return ends_in_segments(size, *remaining);
  // When the length is known, storage is allocated at full size at once; otherwise it starts at 1
  // MiB and doubles. Example: 5 MiB over a pipe allocates 1, 2, 4 and then 5 MiB. size is a whole
  // number of words, so each capacity is too.
  std::uint64_t capacity = remaining ? size : std::min<std::uint64_t>(size, kStreamChunkBytes);
  auto storage = std::make_unique_for_overwrite<capnp::word[]>(capacity / kWordBytes);
  std::uint64_t filled = 0;
  while (filled < size) {
    if (filled == capacity) {
      const std::uint64_t grown = std::min(size, capacity * 2);
      auto larger = std::make_unique_for_overwrite<capnp::word[]>(grown / kWordBytes);
      std::memcpy(larger.get(), storage.get(), filled);
      storage = std::move(larger);
      capacity = grown;
    }
    // Each read takes at most 64 MiB, even when the storage is larger.
    const std::uint64_t piece = std::min<std::uint64_t>(capacity - filled, kStreamPieceBytes);
    if (!read_exact(input, reinterpret_cast<std::uint8_t*>(storage.get()) + filled, piece)) {
      // Reports the bytes that did arrive, including those from the partial last read.
      return ends_in_segments(size, filled + static_cast<std::uint64_t>(input.gcount()));
    }
    filled += piece;
  }
  return storage;
}

// Reads the segment table from a stream in bounded pieces.
Result<std::vector<std::uint8_t>> read_table(std::istream& input) {
  std::vector<std::uint8_t> table(4);
  if (!read_exact(input, table.data(), 4)) return ends_in_table();
  // The count field plus one gives the segment count. A huge count declares a huge table, but the
  // table is read in 1 MiB pieces and grows only as bytes arrive.
  const std::uint64_t total = table_bytes(std::uint64_t{load_le32(table.data())} + 1);
  while (table.size() < total) {
    const std::size_t piece =
        static_cast<std::size_t>(std::min<std::uint64_t>(total - table.size(), kStreamChunkBytes));
    const std::size_t start = table.size();
    table.resize(start + piece);
    if (!read_exact(input, table.data() + start, piece)) return ends_in_table();
  }
  return table;
}

}  // namespace

// Takes the raw count field, which is one less than the segment count.
std::uint64_t segment_table_bytes(std::uint32_t count_field) {
  return table_bytes(std::uint64_t{count_field} + 1);
}

// Gives the full length of a framed message, table plus segments, from a prefix holding at least
// its table. A prefix shorter than the table is reported as ending in the table.
Result<std::uint64_t> framed_message_bytes(std::span<const std::uint8_t> table) {
  if (table.size() < 4) return ends_in_table();
  const std::uint64_t segment_count = std::uint64_t{load_le32(table.data())} + 1;
  const std::uint64_t header = table_bytes(segment_count);
  if (header > table.size()) return ends_in_table();
  auto sizes = parse_sizes(table.data(), segment_count);
  if (!sizes) return std::move(sizes).error();
  const auto total = checked_add(header, sizes->total_bytes);
  if (!total) return framing_error("message is too large: its segments exceed 2^64 bytes");
  return *total;
}

// Fills FramedMessage's private members; storage is null when the segments point into the caller's
// input.
class Framer {
 public:
  static FramedMessage place(const capnp::word* words, const SegmentSizes& sizes,
                             std::unique_ptr<capnp::word[]> storage) {
    FramedMessage message;
    message.storage_ = std::move(storage);
    message.segments_.reserve(sizes.words.size());
    // Segments are laid back to back in table order, each starting where the previous one ended.
    for (std::uint32_t size : sizes.words) {
      message.segments_.emplace_back(words, size);
      words += size;
    }
    message.word_count_ = sizes.total_bytes / kWordBytes;
    message.table_bytes_ = table_bytes(sizes.words.size());
    return message;
  }
};

namespace {

Result<FramedMessage> frame_span(std::span<const std::uint8_t> input) {
  if (input.size() < 4) return ends_in_table();
  const std::uint64_t segment_count = std::uint64_t{load_le32(input.data())} + 1;
  const std::uint64_t table = table_bytes(segment_count);
  if (table > input.size()) return ends_in_table();
  auto sizes = parse_sizes(input.data(), segment_count);
  if (!sizes) return std::move(sizes).error();
  // Cannot wrap, because the table was already checked to fit in input.
  const std::uint64_t available = input.size() - table;
  if (sizes->total_bytes > available) return ends_in_segments(sizes->total_bytes, available);

  const std::uint8_t* payload = input.data() + table;
  // An aligned payload is used in place, so the input must outlive the returned message; an
  // unaligned one is copied into owned word storage.
  if (reinterpret_cast<std::uintptr_t>(payload) % alignof(capnp::word) == 0) {
    return Framer::place(reinterpret_cast<const capnp::word*>(payload), *sizes, nullptr);
  }
  auto storage = std::make_unique_for_overwrite<capnp::word[]>(sizes->total_bytes / kWordBytes);
  std::memcpy(storage.get(), payload, sizes->total_bytes);
  const capnp::word* words = storage.get();
  return Framer::place(words, *sizes, std::move(storage));
}

// Leaves the stream just past the message, since read_words reads exactly the declared segment
// bytes.
Result<FramedMessage> frame_stream(std::istream& input) {
  auto table = read_table(input);
  if (!table) return std::move(table).error();
  const std::uint64_t segment_count = std::uint64_t{load_le32(table->data())} + 1;
  auto sizes = parse_sizes(table->data(), segment_count);
  if (!sizes) return std::move(sizes).error();
  auto storage = read_words(input, sizes->total_bytes);
  if (!storage) return std::move(storage).error();
  const capnp::word* words = storage->get();
  return Framer::place(words, *sizes, std::move(*storage));
}

}  // namespace

// Both overloads run their framing inside memory_guarded, with activity naming the work being
// done.
Result<FramedMessage> frame_message(std::span<const std::uint8_t> input,
                                    std::string_view activity) {
  return memory_guarded(activity, [&] { return frame_span(input); });
}

Result<FramedMessage> frame_message(std::istream& input, std::string_view activity) {
  return memory_guarded(activity, [&] { return frame_stream(input); });
}

}  // namespace vyr_package::detail

namespace vyr_package {

// Sets no traversal limit and a nesting depth of 64; bounded_reader_options replaces the limit
// with one scaled to the message.
capnp::ReaderOptions capnp_reader_options() {
  capnp::ReaderOptions options;
  options.traversalLimitInWords = kj::maxValue;
  options.nestingLimit = 64;
  return options;
}

}  // namespace vyr_package

namespace vyr_package::detail {

// Example: 1 Mi words gives 2 Mi, which is under the 8 Mi floor, so the limit is 8 Mi words; 10 Mi
// words gives 20 Mi.
std::uint64_t traversal_limit_words(std::uint64_t word_count) {
  // A message's words are fewer than 2^61, the bytes of its input.
  return std::max(word_count * kTraversalFactor, kTraversalFloorWords);
}

capnp::ReaderOptions bounded_reader_options(std::uint64_t word_count) {
  capnp::ReaderOptions options = capnp_reader_options();
  options.traversalLimitInWords = traversal_limit_words(word_count);
  return options;
}

// Errors other than the message layer's traversal refusal are returned unchanged. The replacement
// keeps the error's capnp kind and field path, and it states the limit and the message size in
// bytes, eight per word.
PackageError explain_traversal(PackageError error, std::string_view what,
                               std::uint64_t word_count) {
  // The message layer tells this refusal from others only in its description.
  if (error.kind() != ErrorKind::Capnp ||
      error.message().find("message traversal limit") == std::string::npos) {
    return error;
  }
  PackageError explained = PackageError::capnp(
      error.capnp_kind(),
      format_message("the {} refers to more data than it holds: with shared data read once for "
                     "every reference to it, it refers to more than {} bytes, the most a {} of {} "
                     "bytes may (twice its size, and at least 64 MiB)",
                     what, traversal_limit_words(word_count) * kWordBytes, what,
                     word_count * kWordBytes));
  return std::move(explained).with_field_path(error.field_path());
}

}  // namespace vyr_package::detail
