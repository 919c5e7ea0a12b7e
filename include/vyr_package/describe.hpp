#pragma once

// Compile-time descriptions of the records and enumerations: each record names its fields once,
// beside its members, and everything that walks every field (debug rendering, the JSON form,
// language bindings, comparisons) is written once against these descriptions.
//
// A record is described by a hidden friend next to its members:
//
//   friend constexpr auto describe(const Segment*) {
//     return describe_record("Segment", make_field("address", &Segment::address), ...);
//   }
//
// and an enumeration by a table of its enumerators and a function found beside it:
//
//   constexpr auto describe(StepKind) { return describe_enum("StepKind", kStepKindNames); }

#include <cstddef>
#include <optional>
#include <span>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>

namespace vyr_package {

// One field of a record: its name (also its JSON key) and its member pointer.
template <class Record, class Type>
struct Field {
  using record_type = Record;
  using value_type = Type;
  std::string_view name;
  Type Record::*member;
};

template <class Record, class Type>
constexpr Field<Record, Type> make_field(std::string_view name, Type Record::*member) {
  return {name, member};
}

template <class Record, class... Types>
struct RecordDescription {
  std::string_view name;
  std::tuple<Field<Record, Types>...> fields;
};

template <class Record, class... Types>
constexpr RecordDescription<Record, Types...> describe_record(std::string_view name,
                                                              Field<Record, Types>... fields) {
  return {name, {fields...}};
}

template <class E>
struct EnumDescription {
  std::string_view name;
  std::span<const std::pair<std::string_view, E>> enumerators;
};

template <class E, std::size_t N>
constexpr EnumDescription<E> describe_enum(std::string_view name,
                                           const std::pair<std::string_view, E> (&table)[N]) {
  return {name, table};
}

// True exactly for the described records.
template <class T>
inline constexpr bool is_described_v = requires {
  describe(static_cast<const T*>(nullptr));
};

// True exactly for the described enumerations.
template <class E>
inline constexpr bool is_described_enum_v = std::is_enum_v<E>&& requires {
  describe(E{});
};

// The record's name as written in C++ ("Segment").
template <class Record>
requires is_described_v<Record>
constexpr std::string_view record_name() {
  return describe(static_cast<const Record*>(nullptr)).name;
}

// std::tuple<Field<Record, T>...>, in the order the record declares its members.
template <class Record>
requires is_described_v<Record>
constexpr auto fields() {
  return describe(static_cast<const Record*>(nullptr)).fields;
}

// Calls f(field) for each Field<Record, T>, in declaration order.
template <class Record, class F>
requires is_described_v<Record>
constexpr void for_each_field(F&& f) {
  std::apply([&](const auto&... field) { (f(field), ...); }, fields<Record>());
}

// Calls f(name, r.*member) for each field of `r`, in declaration order; const-ness follows `r`.
template <class Record, class F>
requires is_described_v<std::remove_const_t<Record>>
void for_each_field(Record& r, F&& f) {
  for_each_field<std::remove_const_t<Record>>(
      [&](const auto& field) { f(field.name, r.*field.member); });
}

// The enumeration's name as written in C++ ("StepKind").
template <class E>
requires is_described_enum_v<E>
constexpr std::string_view enum_type_name() {
  return describe(E{}).name;
}

// Every enumerator with its name, in the order of their values.
template <class E>
requires is_described_enum_v<E>
constexpr std::span<const std::pair<std::string_view, E>> enumerators() {
  return describe(E{}).enumerators;
}

// The enumerator's name, "" for a value outside the enumeration.
template <class E>
requires is_described_enum_v<E>
constexpr std::string_view enum_name(E value) {
  for (const auto& [name, enumerator] : enumerators<E>()) {
    if (enumerator == value) return name;
  }
  return {};
}

template <class E>
requires is_described_enum_v<E>
constexpr std::optional<E> enum_from_name(std::string_view name) {
  for (const auto& [enumerator_name, enumerator] : enumerators<E>()) {
    if (enumerator_name == name) return enumerator;
  }
  return std::nullopt;
}

}  // namespace vyr_package
