#pragma once

// What the JSON form's writer and reader share: the document type and how field types map to
// JSON values.

#include <nlohmann/json.hpp>

#include <cstdint>
#include <span>
#include <type_traits>
#include <vector>

namespace vyr_package::detail {

// Keys keep the records' declaration order.
using Json = nlohmann::ordered_json;

// Byte blobs are one hex string; every other list is a JSON array.
using Blob = std::vector<std::uint8_t>;

// Lists are owned by records or, in a package view, lie in the package's bytes.
template <class T>
inline constexpr bool is_list_v = false;
template <class T>
inline constexpr bool is_list_v<std::vector<T>> = true;
template <class T>
inline constexpr bool is_list_v<std::span<const T>> = true;

template <class T>
inline constexpr bool is_blob_v =
    std::is_same_v<T, Blob> || std::is_same_v<T, std::span<const std::uint8_t>>;

}  // namespace vyr_package::detail
