#pragma once

// Read failures named by the field they were found in. The readers run each field's reads inside
// `at_field` and each list element's inside `for_each_element`; a failure leaving one (the message
// layer's exception or the library's own) notes the step on its way out, and `guarded` returns the
// error with its path, "profile_tiles[3].steps[17].kernel". A read that succeeds spends nothing on
// it: the path is only built as a failure unwinds.

#include <kj/exception.h>

#include <string_view>
#include <type_traits>
#include <utility>

#include "core/failure.hpp"
#include "vyr_package/describe.hpp"

namespace vyr_package::detail {

template <class Record, class Type>
constexpr std::string_view member_name(Type Record::*member) {
  std::string_view name;
  for_each_field<Record>([&](const auto& field) {
    if constexpr (std::is_same_v<decltype(field.member), Type Record::*>) {
      if (field.member == member) name = field.name;
    }
  });
  return name;
}

// The name the record's description gives the member: the JSON form's key. Found at compile time,
// it leaves no symbol in the library.
template <auto Member>
consteval std::string_view field_name() {
  return member_name(Member);
}

// Runs `read`; a failure leaving it has `step` added to its path.
template <class Read>
decltype(auto) at_step(PathStep step, Read&& read) {
  try {
    return std::forward<Read>(read)();
  } catch (Failure& failure) {
    failure.where.push_back(step);
    throw;
  } catch (const kj::Exception& exception) {
    throw Failure{capnp_error(exception), {step}};
  }
}

// Runs `read`, the reads of the field `name` (static storage).
template <class Read>
decltype(auto) at_field(std::string_view name, Read&& read) {
  return at_step(PathStep{.field = name}, std::forward<Read>(read));
}

// Runs `read`, the reads of the record field `Member`.
template <auto Member, class Read>
decltype(auto) at_field(Read&& read) {
  static_assert(!field_name<Member>().empty(), "the member is not in its record's description");
  return at_field(field_name<Member>(), std::forward<Read>(read));
}

// Calls `decode(element, index)` for each element of `list` in order; a failure names the index.
template <class List, class Decode>
void for_each_element(List list, Decode&& decode) {
  const unsigned count = list.size();
  for (unsigned i = 0; i < count; ++i) at_step(PathStep{.index = i}, [&] { decode(list[i], i); });
}

}  // namespace vyr_package::detail
