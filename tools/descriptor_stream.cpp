/*
 * Implements a stream buffer that writes to a file descriptor. Characters collect in the fixed
 * buffer_ until drain sends the pending bytes out through write_all. overflow, xsputn and sync all
 * flush through drain. The first failed write stores its error code in error_, and every later
 * write then fails without touching the descriptor.
 */
#include "descriptor_stream.hpp"

#include <unistd.h>

#include "vyr_package/output_file.hpp"

namespace vyr_tool {

DescriptorBuffer::DescriptorBuffer(int fd) : fd_(fd) {
  // The put area spans the whole buffer.
  setp(buffer_.data(), buffer_.data() + buffer_.size());
}

bool DescriptorBuffer::write(const char* text, std::size_t count) {
  // Once a write has failed, all further writes are refused.
  if (error_ != 0) return false;
  const auto written =
      vyr_package::write_all(fd_, std::span(reinterpret_cast<const std::uint8_t*>(text), count));
  if (written) return true;
  error_ = written.error().io_code().value();
  return false;
}

bool DescriptorBuffer::drain() {
  const auto pending = static_cast<std::size_t>(pptr() - pbase());
  // The put area is reset before writing, so pending bytes are discarded whether or not the write
  // succeeds.
  setp(buffer_.data(), buffer_.data() + buffer_.size());
  return write(buffer_.data(), pending);
}

DescriptorBuffer::int_type DescriptorBuffer::overflow(int_type c) {
  if (!drain()) return traits_type::eof();
  // An eof argument means flush only. not_eof reports that the flush succeeded.
  if (traits_type::eq_int_type(c, traits_type::eof())) return traits_type::not_eof(c);
  *pptr() = traits_type::to_char_type(c);
  pbump(1);
  return c;
}

std::streamsize DescriptorBuffer::xsputn(const char* text, std::streamsize count) {
  const auto size = static_cast<std::size_t>(count);
  // A piece that fits in the room left is only copied into the buffer.
  if (size <= static_cast<std::size_t>(epptr() - pptr())) {
    traits_type::copy(pptr(), text, size);
    pbump(static_cast<int>(size));
    return count;
  }
  // A piece larger than the room left goes out directly, after what is pending.
  return drain() && write(text, size) ? count : 0;
}

int DescriptorBuffer::sync() {
  return drain() ? 0 : -1;
}

}  // namespace vyr_tool
