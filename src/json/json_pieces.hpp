#pragma once

// Pieces of JSON text appended to a line, for exports that emit one small object per sample: no
// document is built, so memory stays flat whatever the number of samples.

#include <algorithm>
#include <charconv>
#include <concepts>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

namespace vyr_package::detail {

// Printable ASCII other than the quote and the backslash: text that JSON holds as it is.
inline bool is_plain_json_text(std::string_view text) {
  return std::all_of(text.begin(), text.end(),
                     [](char c) { return c >= 0x20 && c < 0x7f && c != '"' && c != '\\'; });
}

// A JSON string. Plain text goes out as it is; anything else is escaped by nlohmann-json as the
// JSON form does, bytes that are not UTF-8 becoming U+FFFD.
inline void append_json_string(std::string& out, std::string_view text) {
  if (!is_plain_json_text(text)) {
    out += nlohmann::json(text).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    return;
  }
  out += '"';
  out += text;
  out += '"';
}

// An integer, or the shortest text that reads back as the same double.
template <class Number>
requires std::integral<Number> || std::floating_point<Number>
void append_json_number(std::string& out, Number value) {
  char text[32];
  const auto end = std::to_chars(text, text + sizeof text, value).ptr;
  out.append(text, static_cast<std::size_t>(end - text));
}

}  // namespace vyr_package::detail
