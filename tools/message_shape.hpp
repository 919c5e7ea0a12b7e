#pragma once

// Facts about a message's framing that the library's readers do not report.

#include <cstddef>
#include <cstdint>
#include <span>

namespace vyr_tool {

// Bytes taken by the message at the start of `bytes`, per its segment table. `bytes` is
// word-aligned and holds a message that was read successfully.
std::size_t message_size(std::span<const std::uint8_t> bytes);

// Whether the root struct has the shape of a profile report's (one pointer) rather than a
// package's (twelve): a package of another version fails the package reader too, and must not be
// called a report because the report reader accepts its bytes.
bool has_report_root(std::span<const std::uint8_t> bytes);

}  // namespace vyr_tool
