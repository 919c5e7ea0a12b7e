#pragma once

// A named output's bytes in a runtime output buffer, with each failure blamed on the right file.

#include <span>
#include <string>
#include <string_view>

#include "tool_error.hpp"
#include "vyr_package/view.hpp"

namespace vyr_tool {

// A missing output is the package's fault, a run output too short for it is the run output's.
inline std::span<const std::uint8_t> output_in_run(const vyr_package::PackageView& package,
                                                   const std::string& package_path,
                                                   std::span<const std::uint8_t> run,
                                                   const std::string& run_path,
                                                   std::string_view name) {
  (void)expect(package.output_binding(name), package_path);
  return expect(package.output_bytes(name, run), run_path);
}

// Whether a refused profile is the run output's fault: the package has the cycle output, but the
// run output does not hold all of it. Otherwise the package is at fault.
inline bool run_blamed(const vyr_package::PackageView& package, std::span<const std::uint8_t> run) {
  return package.output_binding(vyr_package::kProfileCyclesOutput) &&
         !package.output_bytes(vyr_package::kProfileCyclesOutput, run);
}

}  // namespace vyr_tool
