#pragma once

// Reprs that fit a screen whatever the package: one style for every record and view,
// `Segment(address=0x4c000, memory_size=4096, data=<4096 bytes>, flags=0x1)`. Addresses and flags
// are hexadecimal, byte blobs are summarised, long texts and lists are cut with their length
// shown, as NumPy and pandas do, and the whole is cut at kReprBytes. The full text is to_json().

#include <algorithm>
#include <cstdio>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "vyr_package/describe.hpp"
#include "vyr_package/terminal_text.hpp"
#include "vyr_package/view.hpp"

namespace vyr_python {

inline constexpr std::size_t kReprBytes = 2048;
inline constexpr std::size_t kReprListItems = 3;    // records shown of a list of records
inline constexpr std::size_t kReprNumberItems = 8;  // numbers shown of a list of numbers
inline constexpr std::size_t kReprTextBytes = 80;

// Fields that hold addresses, offsets or bit sets read as hexadecimal.
inline bool shown_in_hex(std::string_view field) {
  return field.find("address") != std::string_view::npos || field == "entry_point" ||
         field == "flags" || field == "offset" || field == "load_base" || field == "value";
}

class ReprWriter {
 public:
  // `record_prefix` goes before every record's name ("Frozen" for frozen records).
  explicit ReprWriter(std::string_view record_prefix = {}) : record_prefix_(record_prefix) {}

  std::string finish() && {
    if (text_.size() > kReprBytes) {
      // The "..." within the bound, and no UTF-8 sequence split: Python's str refuses one.
      text_.resize(vyr_package::utf8_prefix_length(text_, kReprBytes - 3));
      text_ += "...";
    }
    return std::move(text_);
  }

  template <class T>
  void value(const T& value, std::string_view field) {
    if (full()) return;
    if constexpr (std::is_same_v<T, bool>) {
      text_ += value ? "True" : "False";
    } else if constexpr (std::is_enum_v<T>) {
      text_ += vyr_package::enum_type_name<T>();
      text_ += '.';
      const std::string_view name = vyr_package::enum_name(value);
      text_ += name.empty() ? std::to_string(static_cast<std::underlying_type_t<T>>(value)) : name;
    } else if constexpr (std::is_integral_v<T>) {
      text_ += shown_in_hex(field) ? hex(value) : std::to_string(value);
    } else if constexpr (std::is_same_v<T, std::string>) {
      quoted(value);
    } else if constexpr (std::is_same_v<T, std::vector<std::uint8_t>> ||
                         std::is_same_v<T, std::span<const std::uint8_t>>) {
      text_ += "<" + std::to_string(value.size()) + " bytes>";
    } else if constexpr (vyr_package::is_described_v<T>) {
      record(value);
    } else {
      list(value, field);
    }
  }

  template <class R>
  void record(const R& record) {
    text_ += record_prefix_;
    fields(vyr_package::record_name<R>(), [&](const auto& each) {
      vyr_package::for_each_field<R>(
          [&](const auto& field) { each(field.name, record.*field.member); });
    });
  }

  // "Name(field=value, ...)" for the fields that `walk` hands to the function it is given.
  template <class Walk>
  void fields(std::string_view name, Walk&& walk) {
    text_ += name;
    text_ += '(';
    bool first = true;
    walk([&](std::string_view field, const auto& field_value) {
      if (full()) return;
      text_ += first ? "" : ", ";
      first = false;
      text_ += field;
      text_ += '=';
      value(field_value, field);
    });
    text_ += ')';
  }

 private:
  bool full() const { return text_.size() > kReprBytes; }

  static std::string hex(std::uint64_t number) {
    char digits[24];
    std::snprintf(digits, sizeof digits, "0x%llx", static_cast<unsigned long long>(number));
    return digits;
  }

  void quoted(std::string_view text) {
    const bool cut = text.size() > kReprTextBytes;
    std::string shown = vyr_package::escape_for_terminal(
        text.substr(0, vyr_package::utf8_prefix_length(text, kReprTextBytes)));
    std::string escaped;
    for (const char c : shown) escaped += c == '\'' ? std::string("\\'") : std::string(1, c);
    text_ += '\'' + escaped + '\'';
    if (cut) text_ += "... (" + std::to_string(text.size()) + " bytes)";
  }

  template <class List>
  void list(const List& items, std::string_view field) {
    using Item = typename List::value_type;
    // Inside an element of a list, a list of records is only counted, so that a package shows
    // its first tiles, not their segments.
    if constexpr (vyr_package::is_described_v<Item>) {
      if (inside_list_ > 0) {
        text_ += "<" + std::to_string(items.size()) + " ";
        text_ += record_prefix_;
        text_ += vyr_package::record_name<Item>();
        text_ += ">";
        return;
      }
    }
    ++inside_list_;
    const std::size_t shown = std::min(
        items.size(), vyr_package::is_described_v<Item> ? kReprListItems : kReprNumberItems);
    text_ += '[';
    for (std::size_t i = 0; i < shown && !full(); ++i) {
      if (i > 0) text_ += ", ";
      value(items[i], field);
    }
    if (shown < items.size()) text_ += ", ... (" + std::to_string(items.size()) + " items)";
    text_ += ']';
    --inside_list_;
  }

  std::string_view record_prefix_;
  std::string text_;
  int inside_list_ = 0;
};

template <class R>
std::string bounded_repr(const R& record, std::string_view record_prefix = {}) {
  ReprWriter writer(record_prefix);
  writer.record(record);
  return std::move(writer).finish();
}

// A package read in place, in the same style: its tiles as views, the rest as its records.
inline std::string bounded_repr(const vyr_package::PackageView& view) {
  ReprWriter writer;
  writer.fields("PackageView", [&](const auto& each) {
    vyr_package::for_each_field<vyr_package::Application>(
        [&](const auto& field) { each(field.name, vyr_package::view_field(view, field)); });
  });
  return std::move(writer).finish();
}

}  // namespace vyr_python
