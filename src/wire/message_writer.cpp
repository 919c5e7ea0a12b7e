#include "wire/message_writer.hpp"

#include <capnp/serialize.h>
#include <kj/io.h>

#include <algorithm>

#include "core/failure.hpp"
#include "core/message_format.hpp"

namespace vyr_package::detail {

namespace {

class AppendStream final : public kj::OutputStream {
 public:
  explicit AppendStream(std::vector<std::uint8_t>& output) : output_(output) {}
  void write(const void* buffer, size_t size) override {
    const auto* bytes = static_cast<const std::uint8_t*>(buffer);
    output_.insert(output_.end(), bytes, bytes + size);
  }

 private:
  std::vector<std::uint8_t>& output_;
};

}  // namespace

void append_message(capnp::MessageBuilder& message, std::vector<std::uint8_t>& output) {
  const auto segments = message.getSegmentsForOutput();
  if (segments.size() > kMaxSegments) {
    fail(PackageError::invalid(
        format_message("message needs {} segments, more than stream readers accept ({})",
                       segments.size(), kMaxSegments)));
  }
  // Grow geometrically, so that a caller appending many messages to one buffer stays linear.
  const std::size_t needed =
      output.size() + capnp::computeSerializedSizeInWords(segments) * sizeof(capnp::word);
  if (needed > output.capacity()) output.reserve(std::max(needed, output.capacity() * 2));
  // A message is appended whole or not at all: on any failure the buffer returns to its length.
  const std::size_t original_size = output.size();
  try {
    AppendStream stream(output);
    capnp::writeMessage(stream, segments);
  } catch (...) {
    output.resize(original_size);
    throw;
  }
}

}  // namespace vyr_package::detail
