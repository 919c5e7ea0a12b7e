// What a file holds, for front-ends that must say "this is a report, not a package" and count the
// bytes after a message, without parsing the framing themselves.

#include "vyr_package/application.hpp"
#include "vyr_package/input.hpp"
#include "vyr_package/profile.hpp"
#include "vyr_package/view.hpp"
#include "vyr_package/wire.hpp"
#include "wire/message_frame.hpp"

namespace vyr_package {

Result<std::size_t> message_size(std::span<const std::uint8_t> bytes) {
  auto size = detail::framed_message_bytes(bytes);
  if (!size) return std::move(size).error();
  if (*size > bytes.size()) return detail::frame_message(bytes, "measuring a message").error();
  return static_cast<std::size_t>(*size);
}

MessageKind message_kind(std::span<const std::uint8_t> bytes) {
  if (PackageView::read(bytes)) return MessageKind::ApplicationPackage;
  if (ProfileReport::read(bytes)) return MessageKind::ProfileReport;
  return MessageKind::Unknown;
}

}  // namespace vyr_package
