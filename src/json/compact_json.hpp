#pragma once

// A value's JSON form on one line, without spaces, for formats that hold one object per line.

#include <string>

namespace vyr_package::detail {

// Appends `value` in the JSON form, compact, to `text`. Instantiated for the texts, numbers,
// enumerators and step lists that report rows hold.
template <class T>
void append_compact_json(const T& value, std::string& text);

}  // namespace vyr_package::detail
