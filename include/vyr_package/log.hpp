#pragma once

#include <cstdint>
#include <functional>
#include <iosfwd>
#include <span>
#include <string_view>
#include <variant>

#include "vyr_package/export.hpp"

namespace vyr_package {

enum class LogLevel : std::uint8_t { Trace, Debug, Info, Warn, Error };

struct VYR_PACKAGE_API LogField {
  std::string_view name;
  std::variant<std::uint64_t, std::string_view> value;
};

// Everything in an event is borrowed for the duration of the sink call only.
struct VYR_PACKAGE_API LogEvent {
  LogLevel level;
  std::string_view target;  // always "vyr_package"
  std::string_view message;
  std::span<const LogField> fields;
};

using LogSink = std::function<void(const LogEvent&)>;

// Installs `sink` for events at `min_level` and above; an empty sink switches logging off.
// Safe to call from any thread, also while other threads are logging.
//
// The sink is called on the thread that raises the event, so several threads may call it at
// once: it must be safe to call concurrently. When set_log_sink returns, no call into the sink it
// replaced is still running, and none will start (a sink that calls set_log_sink itself does not
// wait for its own call), so whatever the old sink refers to may be destroyed. Events raised from
// inside a sink are dropped, and an exception thrown by a sink is swallowed: logging never
// changes a result.
VYR_PACKAGE_API void set_log_sink(LogSink sink, LogLevel min_level = LogLevel::Info);

VYR_PACKAGE_API std::string_view to_string(LogLevel level) noexcept;
VYR_PACKAGE_API std::ostream& operator<<(std::ostream& os, LogLevel level);

}  // namespace vyr_package
