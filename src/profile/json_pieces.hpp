#pragma once

// Pieces of JSON text written straight to a stream, for exports that emit one small object per
// sample: no document is built, so memory stays flat whatever the number of samples.

#include <algorithm>
#include <charconv>
#include <concepts>
#include <nlohmann/json.hpp>
#include <ostream>
#include <string_view>

namespace vyr_package::detail {

// A JSON string. Plain printable ASCII goes out as it is; anything else is escaped by
// nlohmann-json as the JSON form does, bytes that are not UTF-8 becoming U+FFFD.
inline void write_json_string(std::ostream& out, std::string_view text) {
  const bool plain = std::all_of(text.begin(), text.end(), [](char c) {
    return c >= 0x20 && c < 0x7f && c != '"' && c != '\\';
  });
  if (!plain) {
    out << nlohmann::json(text).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    return;
  }
  out << '"';
  out.write(text.data(), static_cast<std::streamsize>(text.size()));
  out << '"';
}

// An integer, or the shortest text that reads back as the same double.
template <class Number>
requires std::integral<Number> || std::floating_point<Number>
void write_json_number(std::ostream& out, Number value) {
  char text[32];
  const auto end = std::to_chars(text, text + sizeof text, value).ptr;
  out.write(text, end - text);
}

}  // namespace vyr_package::detail
