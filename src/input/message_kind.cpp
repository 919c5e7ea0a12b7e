// What a file holds, for front-ends that must say "this is a report, not a package" and count the
// bytes after a message, without parsing the framing themselves.

#include <capnp/any.h>

#include "vyr_package/application.hpp"
#include "vyr_package/input.hpp"
#include "vyr_package/profile.hpp"
#include "vyr_package/view.hpp"
#include "vyr_package/wire.hpp"
#include "wire/message_frame.hpp"

namespace vyr_package {

namespace {

// A package's root has a pointer for each of its lists and texts; a report's has one.
constexpr std::size_t kPackageRootPointers = 12;

bool has_report_root(std::span<const std::uint8_t> bytes) {
  auto framed = detail::frame_message(bytes, "reading a message's root");
  if (!framed) return false;
  auto pointers = detail::guarded("reading a message's root", [&] {
    capnp::SegmentArrayMessageReader message(framed->segments(),
                                             detail::bounded_reader_options(framed->word_count()));
    return message.getRoot<capnp::AnyStruct>().getPointerSection().size();
  });
  return pointers && *pointers < kPackageRootPointers;
}

}  // namespace

Result<std::size_t> message_size(std::span<const std::uint8_t> bytes) {
  auto size = detail::framed_message_bytes(bytes);
  if (!size) return std::move(size).error();
  if (*size > bytes.size()) return detail::frame_message(bytes, "measuring a message").error();
  return static_cast<std::size_t>(*size);
}

MessageKind message_kind(std::span<const std::uint8_t> bytes) {
  if (PackageView::read(bytes)) return MessageKind::ApplicationPackage;
  if (has_report_root(bytes) && ProfileReport::read(bytes)) return MessageKind::ProfileReport;
  return MessageKind::Unknown;
}

}  // namespace vyr_package
