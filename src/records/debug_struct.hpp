#pragma once

// Builds the debug renderings of the records: `Name { field: value, ... }`, lists as
// `[a, b]`, texts quoted, byte blobs as numbers, enumerators by name.

#include <concepts>
#include <cstdint>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "vyr_package/describe.hpp"

namespace vyr_package::detail {

void write_quoted(std::ostream& os, std::string_view text);

template <class T>
void write_debug(std::ostream& os, const T& value) {
  if constexpr (std::same_as<T, bool>) {
    os << (value ? "true" : "false");
  } else if constexpr (std::same_as<T, std::uint8_t>) {
    os << static_cast<unsigned>(value);
  } else if constexpr (std::same_as<T, std::string> || std::same_as<T, std::string_view>) {
    write_quoted(os, value);
  } else {
    os << value;
  }
}

template <class T>
void write_debug(std::ostream& os, const std::vector<T>& values) {
  os << '[';
  for (std::size_t i = 0; i < values.size(); ++i) {
    if (i != 0) os << ", ";
    write_debug(os, values[i]);
  }
  os << ']';
}

class DebugStruct {
 public:
  DebugStruct(std::ostream& os, std::string_view name) : os_(os) { os_ << name << " {"; }

  template <class T>
  DebugStruct& field(std::string_view name, const T& value) {
    os_ << (first_ ? " " : ", ") << name << ": ";
    write_debug(os_, value);
    first_ = false;
    return *this;
  }

  std::ostream& finish() { return os_ << (first_ ? "}" : " }"); }

 private:
  std::ostream& os_;
  bool first_ = true;
};

// Any described record, its fields in declaration order.
template <class Record>
std::ostream& write_record(std::ostream& os, const Record& value) {
  DebugStruct out(os, record_name<Record>());
  for_each_field(value,
                 [&](std::string_view name, const auto& member) { out.field(name, member); });
  return out.finish();
}

// An enumerator by name; a value outside the enumeration as `StepKind(7)`.
template <class E>
std::ostream& write_enumerator(std::ostream& os, E value) {
  if (const auto name = enum_name(value); !name.empty()) return os << name;
  return os << enum_type_name<E>() << '(' << static_cast<unsigned>(value) << ')';
}

}  // namespace vyr_package::detail
