// Application::read on arbitrary bytes. A package that reads must be valid, write, and read back
// equal; the stream reader must agree with the span reader; the read stays within its resource
// bounds.

#include <sstream>

#include "fuzz_check.hpp"
#include "resource_bounds.hpp"
#include "vyr_package/vyr_package.hpp"

using namespace vyr_package;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::span<const std::uint8_t> input(data, size);
  const auto read = bounded_read(
      input, [](std::span<const std::uint8_t> bytes) { return Application::read(bytes); });

  std::istringstream stream(std::string(reinterpret_cast<const char*>(data), size));
  const auto streamed = Application::read(stream);
  FUZZ_CHECK(read.has_value() == streamed.has_value());
  if (!read) {
    FUZZ_CHECK(read.error() == streamed.error());
    return 0;
  }
  FUZZ_CHECK(*read == *streamed);
  FUZZ_CHECK(read->validate().has_value());

  std::vector<std::uint8_t> bytes;
  FUZZ_CHECK(read->write(bytes).has_value());
  const auto again = Application::read(bytes);
  FUZZ_CHECK(again.has_value() && *again == *read);
  for (const TileImage& tile : read->tiles) (void)read->tile_image(tile.physical_tile);
  return 0;
}
