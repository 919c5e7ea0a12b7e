#pragma once

#include <cstdint>
#include <filesystem>
#include <vector>

#include "vyr_package/result.hpp"

namespace vyr_python {

// The whole file, or an Io error with the operating system's error code.
vyr_package::Result<std::vector<std::uint8_t>> read_whole_file(const std::filesystem::path& path);

}  // namespace vyr_python
