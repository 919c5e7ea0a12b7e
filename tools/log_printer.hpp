#pragma once

#include <optional>
#include <string>

#include "vyr_package/log.hpp"

namespace vyr_tool {

// Parses "trace", "debug", "info", "warn" or "error".
std::optional<vyr_package::LogLevel> parse_log_level(const std::string& name);

// Prints the library's events to stderr, one line each: level, target, message, key=value fields.
void print_log_events(vyr_package::LogLevel min_level);

}  // namespace vyr_tool
