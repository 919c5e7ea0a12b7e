#pragma once

#include <CLI/CLI.hpp>

#include <cstdint>
#include <optional>
#include <string>

namespace vyr_tool {

// Adds an option that takes a whole decimal number from `min` to `max`. A sign, a value out of
// range or anything after the digits is a usage error naming the option and its range in words,
// where the command-line library would wrap "-1" to the largest value or clamp an overflow.
CLI::Option* add_number_option(CLI::App& command, const std::string& name, std::uint64_t& value,
                               std::uint64_t min, std::uint64_t max,
                               const std::string& description);

// Adds an option that takes a non-negative decimal such as 5 or 2.5: digits, at most one point,
// nothing else. A sign, an exponent, hexadecimal, "nan" or "inf" is a usage error naming the
// option, so that a gate can never be switched off by a value that compares false with everything.
CLI::Option* add_decimal_option(CLI::App& command, const std::string& name,
                                std::optional<double>& value, const std::string& description);

}  // namespace vyr_tool
