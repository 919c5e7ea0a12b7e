#include <condition_variable>
#include <memory>
#include <mutex>
#include <ostream>

#include "core/log_emit.hpp"

namespace vyr_package {
namespace {

constexpr std::uint8_t kLoggingOff = 0xff;
constexpr std::string_view kTarget = "vyr_package";

// An installed sink and the number of calls into it that are running.
struct Installed {
  LogSink sink;
  int calls = 0;
};

std::mutex sink_mutex;
std::condition_variable sink_idle;
std::shared_ptr<Installed> installed_sink;
// The sink this thread is calling, so that an event the sink raises itself is dropped instead of
// recursing, and a sink that replaces itself does not wait for its own call.
thread_local const Installed* calling_sink = nullptr;

// Counts one call into a sink for as long as it runs, also when it throws.
class SinkCall {
 public:
  SinkCall() {
    std::lock_guard lock(sink_mutex);
    sink_ = installed_sink;
    if (sink_) ++sink_->calls;
  }
  ~SinkCall() {
    if (!sink_) return;
    calling_sink = nullptr;
    std::lock_guard lock(sink_mutex);
    if (--sink_->calls == 0) sink_idle.notify_all();
  }
  SinkCall(const SinkCall&) = delete;
  SinkCall& operator=(const SinkCall&) = delete;

  const Installed* get() const { return sink_.get(); }

 private:
  std::shared_ptr<Installed> sink_;
};

}  // namespace

namespace detail {

std::atomic<std::uint8_t> log_threshold{kLoggingOff};

void emit_log(LogLevel level, std::string_view message, std::initializer_list<LogField> fields) {
  if (calling_sink != nullptr) return;
  const SinkCall call;
  if (!call.get() ||
      static_cast<std::uint8_t>(level) < log_threshold.load(std::memory_order_relaxed))
    return;
  const LogEvent event{level, kTarget, message,
                       std::span<const LogField>(fields.begin(), fields.size())};
  calling_sink = call.get();
  // Logging never changes a result: a sink that throws does not turn the call into a failure.
  try {
    call.get()->sink(event);
  } catch (...) {
  }
}

}  // namespace detail

void set_log_sink(LogSink sink, LogLevel min_level) {
  std::unique_lock lock(sink_mutex);
  std::shared_ptr<Installed> old = std::move(installed_sink);
  if (sink) {
    installed_sink = std::make_shared<Installed>(Installed{std::move(sink), 0});
    detail::log_threshold.store(static_cast<std::uint8_t>(min_level), std::memory_order_relaxed);
  } else {
    detail::log_threshold.store(kLoggingOff, std::memory_order_relaxed);
  }
  if (!old) return;
  // The old sink may still be running on other threads: wait for them, but not for a call on this
  // thread, which is the caller itself.
  const int own_call = calling_sink == old.get() ? 1 : 0;
  sink_idle.wait(lock, [&] { return old->calls == own_call; });
  lock.unlock();  // the old sink is destroyed outside the lock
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
