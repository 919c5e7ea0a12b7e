#pragma once

// Copying texts, blobs and number lists out of a message, and into one, with the checks both
// directions need: UTF-8 on the way in, the format's 29-bit limits on the way out.

#include <capnp/blob.h>
#include <capnp/list.h>

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/failure.hpp"
#include "core/utf8.hpp"

namespace vyr_package::detail {

// Largest element count of a list, words of a struct list, and bytes of a text or blob (a text's
// closing zero byte included).
inline constexpr std::uint64_t kMaxListElements = (std::uint64_t{1} << 29) - 1;

// The text where it lies in the message, after its UTF-8 check.
inline std::string_view read_text_view(capnp::Text::Reader text) {
  const std::string_view view(text.begin(), text.size());
  if (is_ascii(view)) return view;
  if (auto error = utf8_error(view)) fail(std::move(*error));
  return view;
}

inline std::string read_text(capnp::Text::Reader text) {
  return std::string(read_text_view(text));
}

inline std::vector<std::uint8_t> read_blob(capnp::Data::Reader data) {
  return std::vector<std::uint8_t>(data.begin(), data.end());
}

inline std::vector<std::uint32_t> read_numbers(capnp::List<std::uint32_t>::Reader list) {
  std::vector<std::uint32_t> numbers;
  numbers.reserve(list.size());
  for (std::uint32_t value : list) numbers.push_back(value);
  return numbers;
}

// The element count to initialise a list with; refuses what the format cannot hold rather than
// letting a count be truncated. `words_per_element` is 0 for lists of numbers and bytes.
unsigned list_count(std::size_t count, std::string_view what, std::uint64_t words_per_element = 0);

// list_count for a list of the generated struct type `Struct`.
template <class Struct>
unsigned struct_list_count(std::size_t count, std::string_view what) {
  constexpr std::uint64_t words =
      Struct::_capnpPrivate::dataWordSize + Struct::_capnpPrivate::pointerCount;
  return list_count(count, what, words);
}

inline capnp::Text::Reader text_for_message(const std::string& text, std::string_view what) {
  if (text.size() + 1 > kMaxListElements) (void)list_count(text.size() + 1, what);
  return capnp::Text::Reader(text.data(), text.size());
}

inline capnp::Data::Reader blob_for_message(std::span<const std::uint8_t> blob,
                                            std::string_view what) {
  (void)list_count(blob.size(), what);
  return capnp::Data::Reader(blob.data(), blob.size());
}

template <class Builder>
void write_numbers(Builder list, const std::vector<std::uint32_t>& numbers) {
  for (unsigned i = 0; i < numbers.size(); ++i) list.set(i, numbers[i]);
}

}  // namespace vyr_package::detail
