#pragma once

// The tool's exit codes, all in one place.

namespace vyr_tool {

inline constexpr int kExitSuccess = 0;
inline constexpr int kExitFailure = 1;  // an invalid or unreadable input
inline constexpr int kExitUsage = 2;    // bad command-line usage
// diff and compare answer a question with 0 or 1, as diff(1) and cmp(1) do: "different" or
// "slower" is 1, so an unreadable input must be another code.
inline constexpr int kExitDifferent = 1;
inline constexpr int kExitTrouble = 2;

}  // namespace vyr_tool
