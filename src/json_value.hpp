#pragma once

// What the JSON form's writer and reader share: the document type and how field types map to
// JSON values.

#include <nlohmann/json.hpp>

#include <cstdint>
#include <type_traits>
#include <vector>

namespace vyr_package::detail {

// Keys keep the records' declaration order.
using Json = nlohmann::ordered_json;

// Byte blobs are one hex string; every other list is a JSON array.
using Blob = std::vector<std::uint8_t>;

template <class T>
inline constexpr bool is_list_v = false;
template <class T>
inline constexpr bool is_list_v<std::vector<T>> = true;

}  // namespace vyr_package::detail
