#pragma once

// Stream framing of a message, parsed and checked before the message layer sees it: the segment
// count is the stored value plus one, and a table that claims more bytes than the input holds is
// refused without allocating the claimed size.

#include <capnp/message.h>
#include <capnp/serialize.h>

#include <cstdint>
#include <istream>
#include <memory>
#include <span>
#include <type_traits>
#include <utility>
#include <vector>

#include "core/failure.hpp"
#include "vyr_package/result.hpp"

namespace vyr_package::detail {

class FramedMessage {
 public:
  kj::ArrayPtr<const kj::ArrayPtr<const capnp::word>> segments() const {
    return kj::arrayPtr(segments_.data(), segments_.size());
  }
  std::uint64_t word_count() const { return word_count_; }
  // Where a byte of a segment lies in the framed input: the segments follow one another as they
  // did there, in place or copied, after the segment table.
  std::uint64_t input_offset(const std::uint8_t* byte) const {
    const auto* first = reinterpret_cast<const std::uint8_t*>(segments_.front().begin());
    return table_bytes_ + static_cast<std::uint64_t>(byte - first);
  }

 private:
  friend class Framer;
  std::unique_ptr<capnp::word[]> storage_;  // empty when the segments are read in place
  std::vector<kj::ArrayPtr<const capnp::word>> segments_;
  std::uint64_t word_count_ = 0;
  std::uint64_t table_bytes_ = 0;
};

// Bytes of a segment table whose first four bytes (the stored segment count) are `count_field`.
std::uint64_t segment_table_bytes(std::uint32_t count_field);
// Bytes of the whole message that the complete segment table `table` frames.
Result<std::uint64_t> framed_message_bytes(std::span<const std::uint8_t> table);

// A word-aligned span is read in place; any other is copied once into aligned storage. The
// result then refers into `input`, which must outlive it. Running out of memory is reported as
// happening while doing `activity`.
Result<FramedMessage> frame_message(std::span<const std::uint8_t> input, std::string_view activity);
// Consumes exactly the bytes of one message from the stream's position.
Result<FramedMessage> frame_message(std::istream& input, std::string_view activity);

// Reader options that bound traversal by the message's own size. Every message the library writes
// traverses each word once; a package whose tiles share one blob reads it once for each of them.
// Traversal may reach the larger of twice the message's words and the message layer's own default,
// 8 Mi words (64 MiB), so that such sharing reads while pointers aliasing one large object
// thousands of times are refused.
std::uint64_t traversal_limit_words(std::uint64_t word_count);
capnp::ReaderOptions bounded_reader_options(std::uint64_t word_count);

// The message layer's refusal of traversal beyond that bound, said in the terms of the `what`
// ("package", "report") that was read; any other error as it is.
PackageError explain_traversal(PackageError error, std::string_view what, std::uint64_t word_count);

// Decodes the framed message's root of type `Root` with `decode`, which may throw as guarded code
// does. What `decode` returns may refer into `framed`'s segments. `what` names the message in
// errors ("package", "report").
template <class Root, class Decode>
auto read_framed(std::string_view activity, std::string_view what, const FramedMessage& framed,
                 Decode&& decode) -> Result<std::invoke_result_t<Decode, typename Root::Reader>> {
  auto result = guarded(activity, [&] {
    capnp::SegmentArrayMessageReader message(framed.segments(),
                                             bounded_reader_options(framed.word_count()));
    return decode(message.getRoot<Root>());
  });
  if (!result) return explain_traversal(std::move(result).error(), what, framed.word_count());
  return result;
}

// As above, for a result that owns nothing in the message.
template <class Root, class Decode>
auto read_framed(std::string_view activity, std::string_view what, Result<FramedMessage> framed,
                 Decode&& decode) -> Result<std::invoke_result_t<Decode, typename Root::Reader>> {
  if (!framed) return std::move(framed).error();
  return read_framed<Root>(activity, what, *framed, std::forward<Decode>(decode));
}

}  // namespace vyr_package::detail
