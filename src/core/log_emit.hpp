#pragma once

// Internal emission side of the logging facility. Callers test `log_enabled` before they format
// anything, so a disabled level costs one relaxed atomic load.

#include <atomic>
#include <cstdint>
#include <initializer_list>

#include "vyr_package/log.hpp"

namespace vyr_package::detail {

// Lowest level that reaches the sink; above Error when no sink is installed.
extern std::atomic<std::uint8_t> log_threshold;

inline bool log_enabled(LogLevel level) noexcept {
  return static_cast<std::uint8_t>(level) >= log_threshold.load(std::memory_order_relaxed);
}

void emit_log(LogLevel level, std::string_view message, std::initializer_list<LogField> fields);

inline void log_event(LogLevel level, std::string_view message,
                      std::initializer_list<LogField> fields = {}) {
  if (log_enabled(level)) emit_log(level, message, fields);
}

}  // namespace vyr_package::detail
