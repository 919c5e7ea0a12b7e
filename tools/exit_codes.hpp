#pragma once

// The tool's exit codes, all in one place.

#include <atomic>

namespace vyr_tool {

inline constexpr int kExitSuccess = 0;
inline constexpr int kExitFailure = 1;  // an invalid or unreadable input
inline constexpr int kExitUsage = 2;    // bad command-line usage
// diff and compare answer a question with 0 or 1, as diff(1) and cmp(1) do: "different" or
// "slower" is 1, so an unreadable input must be another code.
inline constexpr int kExitDifferent = 1;
inline constexpr int kExitTrouble = 2;

namespace detail {
inline std::atomic<int> failure_exit_code{kExitFailure};
}  // namespace detail

// The exit code of every failure of the running command, whatever it is (an unreadable input,
// running out of memory, a fault on a mapped input, output that cannot be written): kExitFailure,
// or kExitTrouble for the commands whose 1 is an answer. Lock-free, so a signal handler reads it.
inline void set_failure_exit_code(int exit_code) noexcept {
  detail::failure_exit_code = exit_code;
}
inline int failure_exit_code() noexcept {
  return detail::failure_exit_code.load();
}

}  // namespace vyr_tool
