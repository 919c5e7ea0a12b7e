#pragma once

#include <CLI/CLI.hpp>

#include <cstdint>
#include <string>

namespace vyr_tool {

// Adds an option that takes a whole decimal number from `min` to `max`. A sign, a value out of
// range or anything after the digits is a usage error naming the option and its range, where the
// command-line library would wrap "-1" to the largest value or clamp an overflow.
CLI::Option* add_number_option(CLI::App& command, const std::string& name, std::uint64_t& value,
                               std::uint64_t min, std::uint64_t max,
                               const std::string& description);

}  // namespace vyr_tool
