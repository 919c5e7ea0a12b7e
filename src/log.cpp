#include <memory>
#include <mutex>
#include <ostream>

#include "log_emit.hpp"

namespace vyr_package {
namespace {

constexpr std::uint8_t kLoggingOff = 0xff;
constexpr std::string_view kTarget = "vyr_package";

std::mutex sink_mutex;
std::shared_ptr<const LogSink> installed_sink;

std::shared_ptr<const LogSink> current_sink() {
  std::lock_guard lock(sink_mutex);
  return installed_sink;
}

}  // namespace

namespace detail {

std::atomic<std::uint8_t> log_threshold{kLoggingOff};

void emit_log(LogLevel level, std::string_view message, std::initializer_list<LogField> fields) {
  // The sink is held by a shared pointer so that a concurrent set_log_sink cannot destroy it while
  // this thread is calling it, and the call itself runs outside the lock.
  auto sink = current_sink();
  if (!sink || static_cast<std::uint8_t>(level) < log_threshold.load(std::memory_order_relaxed))
    return;
  const LogEvent event{level, kTarget, message,
                       std::span<const LogField>(fields.begin(), fields.size())};
  (*sink)(event);
}

}  // namespace detail

void set_log_sink(LogSink sink, LogLevel min_level) {
  std::lock_guard lock(sink_mutex);
  if (sink) {
    installed_sink = std::make_shared<const LogSink>(std::move(sink));
    detail::log_threshold.store(static_cast<std::uint8_t>(min_level), std::memory_order_relaxed);
  } else {
    installed_sink.reset();
    detail::log_threshold.store(kLoggingOff, std::memory_order_relaxed);
  }
}

std::string_view to_string(LogLevel level) noexcept {
  switch (level) {
    case LogLevel::Trace:
      return "TRACE";
    case LogLevel::Debug:
      return "DEBUG";
    case LogLevel::Info:
      return "INFO";
    case LogLevel::Warn:
      return "WARN";
    case LogLevel::Error:
      return "ERROR";
  }
  return "UNKNOWN";
}

std::ostream& operator<<(std::ostream& os, LogLevel level) {
  return os << to_string(level);
}

}  // namespace vyr_package
