#pragma once

// Text produced piece by piece (a large package's JSON form) goes to a file through a stream onto
// its descriptor, so that it is never held whole in memory.

#include <array>
#include <cstdint>
#include <span>
#include <streambuf>

namespace vyr_tool {

// Passes what is written to it on to the descriptor in pieces. A failed write fails the stream
// and keeps the system's reason in `error()`.
class DescriptorBuffer : public std::streambuf {
 public:
  explicit DescriptorBuffer(int fd);
  DescriptorBuffer(const DescriptorBuffer&) = delete;
  DescriptorBuffer& operator=(const DescriptorBuffer&) = delete;

  int error() const { return error_; }

 protected:
  int_type overflow(int_type c) override;
  std::streamsize xsputn(const char* text, std::streamsize count) override;
  int sync() override;

 private:
  bool drain();
  bool write(const char* text, std::size_t count);

  int fd_;
  int error_ = 0;
  std::array<char, 64 * 1024> buffer_;
};

}  // namespace vyr_tool
