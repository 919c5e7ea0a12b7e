// Application::profile_report on a package and a runtime output buffer taken from the input:
// 4 bytes of package length (little-endian), 8 bytes of clock, the package, then the buffer.
// A report that is built must match the plans, and write and read back equal.

#include <cstring>

#include "fuzz_check.hpp"
#include "resource_bounds.hpp"
#include "vyr_package/vyr_package.hpp"

using namespace vyr_package;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 12) return 0;
  std::uint32_t package_size;
  std::uint64_t clock_hz;
  std::memcpy(&package_size, data, 4);
  std::memcpy(&clock_hz, data + 4, 8);
  const std::span<const std::uint8_t> rest(data + 12, size - 12);
  if (package_size > rest.size()) return 0;
  const auto app =
      bounded_read(rest.first(package_size), [](auto bytes) { return Application::read(bytes); });
  if (!app) return 0;

  const auto report = app->profile_report(rest.subspan(package_size), clock_hz);
  if (!report) return 0;
  FUZZ_CHECK(report->clock_hz == clock_hz);
  FUZZ_CHECK(report->tiles.size() == app->profile_tiles.size());
  for (std::size_t t = 0; t < report->tiles.size(); ++t) {
    const auto& samples = report->tiles[t].samples;
    FUZZ_CHECK(samples.size() == app->profile_tiles[t].steps.size());
    for (std::size_t i = 0; i + 1 < samples.size(); ++i) {
      FUZZ_CHECK(samples[i].end_cycle == samples[i + 1].start_cycle);
    }
  }
  std::vector<std::uint8_t> bytes;
  FUZZ_CHECK(report->write(bytes).has_value());
  const auto again = ProfileReport::read(bytes);
  FUZZ_CHECK(again.has_value() && *again == *report);
  return 0;
}
