/*
 * Reads framing facts straight from word-aligned message bytes through Cap'n Proto: the message
 * length from its segment-table prefix, and whether its root struct has fewer pointers than a
 * package root.
 */
#include "message_shape.hpp"

#include <capnp/any.h>
#include <capnp/serialize.h>

#include "vyr_package/wire.hpp"

namespace vyr_tool {

namespace {

constexpr std::size_t kPackageRootPointers = 12;

kj::ArrayPtr<const capnp::word> words(std::span<const std::uint8_t> bytes) {
  // Trailing bytes that do not fill a whole word are dropped.
  return kj::arrayPtr(reinterpret_cast<const capnp::word*>(bytes.data()),
                      bytes.size() / sizeof(capnp::word));
}

}  // namespace

std::size_t message_size(std::span<const std::uint8_t> bytes) {
  return capnp::expectedSizeInWordsFromPrefix(words(bytes)) * sizeof(capnp::word);
}

bool has_report_root(std::span<const std::uint8_t> bytes) {
  try {
    capnp::FlatArrayMessageReader reader(words(bytes), vyr_package::capnp_reader_options());
    return reader.getRoot<capnp::AnyStruct>().getPointerSection().size() < kPackageRootPointers;
  } catch (const kj::Exception&) {
    // Any failure to read the root, such as a malformed segment table, counts as not a report.
    return false;
  }
}

}  // namespace vyr_tool
