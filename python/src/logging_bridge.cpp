#include "logging_bridge.hpp"

#include <atomic>
#include <climits>
#include <variant>

#include "vyr_package/log.hpp"

namespace vyr_python {
namespace {

using vyr_package::LogEvent;
using vyr_package::LogLevel;

// The logger, created at import and kept for the life of the interpreter.
PyObject* logger = nullptr;
// Python level below which events are dropped before taking the GIL; INT_MAX drops all.
std::atomic<int> python_threshold{INT_MAX};

// Python has no TRACE level; 5 is the customary one below DEBUG.
int python_level(LogLevel level) {
  switch (level) {
    case LogLevel::Trace:
      return 5;
    case LogLevel::Debug:
      return 10;
    case LogLevel::Info:
      return 20;
    case LogLevel::Warn:
      return 30;
    case LogLevel::Error:
      return 40;
  }
  return 40;
}

// Field names that logging reserves for its own record attributes cannot be passed in `extra`.
bool reserved_by_logging(std::string_view name) {
  static const py::handle reserved =
      py::object(py::module_::import("logging").attr("makeLogRecord")(py::dict()).attr("__dict__"))
          .release();
  return name == "message" || name == "asctime" ||
         reserved.contains(py::str(name.data(), name.size()));
}

py::dict extra_fields(const LogEvent& event) {
  py::dict extra;
  for (const auto& field : event.fields) {
    py::object value = std::visit(
        [](const auto& v) -> py::object {
          if constexpr (std::is_same_v<std::decay_t<decltype(v)>, std::uint64_t>)
            return py::int_(v);
          else
            return py::str(v.data(), v.size());
        },
        field.value);
    std::string key(field.name);
    if (reserved_by_logging(key)) key = "vyr_" + key;
    extra[py::str(key)] = std::move(value);
  }
  return extra;
}

void forward(const LogEvent& event) noexcept {
  const int level = python_level(event.level);
  if (level < python_threshold.load(std::memory_order_relaxed) || !Py_IsInitialized()) return;
  py::gil_scoped_acquire gil;
  try {
    py::handle log(logger);
    if (!log.attr("isEnabledFor")(level).cast<bool>()) return;
    log.attr("log")(level, py::str(event.message.data(), event.message.size()),
                    py::arg("extra") = extra_fields(event));
  } catch (py::error_already_set& error) {
    // A failing handler must not break the library call that logged.
    error.discard_as_unraisable("vyr_package log forwarding");
  } catch (...) {
  }
}

}  // namespace

void refresh_log_level() {
  py::handle log(logger);
  const bool disabled = log.attr("disabled").cast<bool>();
  python_threshold.store(disabled ? INT_MAX : log.attr("getEffectiveLevel")().cast<int>(),
                         std::memory_order_relaxed);
}

void bind_logging(py::module_& module) {
  py::object created = py::module_::import("logging").attr("getLogger")("vyr_package");
  logger = created.release().ptr();
  module.attr("_logger") = py::handle(logger);
  vyr_package::set_log_sink(forward, LogLevel::Trace);
  // No event may reach Python once the interpreter starts to shut down.
  py::module_::import("atexit").attr("register")(py::cpp_function([] {
    python_threshold.store(INT_MAX);
    vyr_package::set_log_sink({});
  }));
}

}  // namespace vyr_python
