#pragma once

// The one helper that fills message templates: each "{}" takes the next argument. Integers are
// decimal unless wrapped in Hex (lower-case, no leading zeros, the template supplies "0x");
// texts are inserted exactly as stored.

#include <charconv>
#include <concepts>
#include <cstdint>
#include <string>
#include <string_view>

namespace vyr_package::detail {

// Lower-case hexadecimal digits, for every text that spells out bytes.
inline constexpr char kHexDigits[] = "0123456789abcdef";

struct Hex {
  std::uint64_t value;
};

inline void append_value(std::string& out, std::string_view text) {
  out += text;
}

inline void append_value(std::string& out, Hex hex) {
  char digits[16];
  auto end = std::to_chars(digits, digits + sizeof digits, hex.value, 16).ptr;
  out.append(digits, end);
}

template <std::unsigned_integral T>
void append_value(std::string& out, T value) {
  char digits[20];
  auto end = std::to_chars(digits, digits + sizeof digits, value).ptr;
  out.append(digits, end);
}

inline void append_rest(std::string& out, std::string_view rest) {
  out += rest;
}

template <class First, class... Rest>
void append_rest(std::string& out, std::string_view rest, const First& first,
                 const Rest&... others) {
  const auto hole = rest.find("{}");
  if (hole == std::string_view::npos) {
    out += rest;
    return;
  }
  out += rest.substr(0, hole);
  append_value(out, first);
  append_rest(out, rest.substr(hole + 2), others...);
}

template <class... Args>
std::string format_message(std::string_view text, const Args&... args) {
  std::string out;
  out.reserve(text.size() + 16 * sizeof...(Args));
  append_rest(out, text, args...);
  return out;
}

inline std::string hex_text(std::uint64_t value) {
  return format_message("0x{}", Hex{value});
}

}  // namespace vyr_package::detail
