#pragma once

// Installs a sink that records every event for the lifetime of the object.

#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <variant>
#include <vector>

#include "vyr_package/log.hpp"

namespace vyr_test {

struct CapturedEvent {
  vyr_package::LogLevel level;
  std::string target;
  std::string message;
  std::map<std::string, std::variant<std::uint64_t, std::string>> fields;
};

class LogCapture {
 public:
  explicit LogCapture(vyr_package::LogLevel min_level = vyr_package::LogLevel::Trace);
  ~LogCapture();
  LogCapture(const LogCapture&) = delete;
  LogCapture& operator=(const LogCapture&) = delete;

  std::vector<CapturedEvent> events() const;
  std::vector<std::string> messages() const;

 private:
  mutable std::mutex mutex_;
  std::vector<CapturedEvent> events_;
};

}  // namespace vyr_test
