/*
 * Records the library's log events for as long as a LogCapture object exists. The constructor
 * installs a sink that copies each event into a CapturedEvent under a mutex; events() and
 * messages() return copies taken under that same mutex. The destructor removes the sink.
 */
#include "support/log_capture.hpp"

namespace vyr_test {

LogCapture::LogCapture(vyr_package::LogLevel min_level) {
  vyr_package::set_log_sink(
      [this](const vyr_package::LogEvent& event) {
        // Copies the target, message and field names into owned strings, so the record does not
        // depend on the event's storage.
        CapturedEvent captured{
            event.level, std::string(event.target), std::string(event.message), {}};
        for (const auto& field : event.fields) {
          // Number fields are stored as numbers; any other field is read as a string view and
          // copied.
          if (const auto* number = std::get_if<std::uint64_t>(&field.value)) {
            captured.fields[std::string(field.name)] = *number;
          } else {
            captured.fields[std::string(field.name)] =
                std::string(std::get<std::string_view>(field.value));
          }
        }
        std::lock_guard lock(mutex_);
        events_.push_back(std::move(captured));
      },
      min_level);
}

LogCapture::~LogCapture() {
  // The sink captures `this`, so it must be removed before the object goes away.
  vyr_package::set_log_sink(nullptr);
}

std::vector<CapturedEvent> LogCapture::events() const {
  std::lock_guard lock(mutex_);
  return events_;
}

std::vector<std::string> LogCapture::messages() const {
  std::vector<std::string> out;
  // Works on a copy from events(), so the lock is not held while building the list.
  for (const auto& event : events()) out.push_back(event.message);
  return out;
}

}  // namespace vyr_test
