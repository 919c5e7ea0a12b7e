// ProfileReport::read on arbitrary bytes. A report that reads must write and read back equal, and
// the read stays within its resource bounds.

#include "fuzz_check.hpp"
#include "resource_bounds.hpp"
#include "vyr_package/vyr_package.hpp"

using namespace vyr_package;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const auto read = bounded_read(std::span<const std::uint8_t>(data, size),
                                 [](auto bytes) { return ProfileReport::read(bytes); });
  if (!read) return 0;
  std::vector<std::uint8_t> bytes;
  FUZZ_CHECK(read->write(bytes).has_value());
  const auto again = ProfileReport::read(bytes);
  FUZZ_CHECK(again.has_value() && *again == *read);
  return 0;
}
