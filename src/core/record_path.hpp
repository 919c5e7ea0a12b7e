#pragma once

// How the library names a value inside a record, in the JSON form's keys: "tiles[0].segments",
// "profile_tiles[3].steps[17].kernel". The JSON form's reader names what it refuses this way, and
// the message readers name the field a failure was found in.

#include <cstddef>
#include <string>
#include <string_view>

namespace vyr_package::detail {

inline std::string child_path(const std::string& path, std::string_view key) {
  return path.empty() ? std::string(key) : path + "." + std::string(key);
}

inline std::string element_path(const std::string& path, std::size_t index) {
  return path + "[" + std::to_string(index) + "]";
}

}  // namespace vyr_package::detail
