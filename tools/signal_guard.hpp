#pragma once

// What the tool leaves behind when it is stopped: no temporary file of the library's writes
// survives SIGINT, SIGTERM or SIGHUP, and a mapped input that another process shortens meanwhile
// (which makes the system send SIGBUS on the next touch of a lost page) ends the tool with a
// message naming the file instead of a crash.

#include <cstdint>
#include <span>
#include <string>

namespace vyr_tool {

// Installs the handlers; once, before any command runs.
void install_signal_guards();

// While it lives, a fault on `bytes` (a mapped input) ends the tool with "PATH: changed while being
// read" and the command's failure exit code (exit_codes.hpp), after removing temporary files.
class MappedInputGuard {
 public:
  MappedInputGuard(std::span<const std::uint8_t> bytes, const std::string& path);
  MappedInputGuard(MappedInputGuard&& other) noexcept;
  MappedInputGuard& operator=(MappedInputGuard&&) = delete;
  MappedInputGuard(const MappedInputGuard&) = delete;
  MappedInputGuard& operator=(const MappedInputGuard&) = delete;
  ~MappedInputGuard();

 private:
  int slot_;
};

}  // namespace vyr_tool
