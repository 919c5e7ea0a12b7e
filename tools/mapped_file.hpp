#pragma once

// The bytes of an input file without copying a regular file into memory: it is mapped, so only the
// pages that are looked at are read, and a large tail that nothing needs costs nothing.

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace vyr_tool {

class MappedFile {
 public:
  // Maps the file, or reads it whole when it cannot be mapped (standard input, a pipe, a device)
  // or `map` is false: a mapped file that another process shortens meanwhile makes this process
  // fault when it touches the lost pages. "-" is standard input. Throws ToolError naming the file
  // and the system's reason.
  static MappedFile open(const std::string& path, bool map = true);

  MappedFile(MappedFile&& other) noexcept;
  MappedFile& operator=(MappedFile&&) = delete;
  MappedFile(const MappedFile&) = delete;
  MappedFile& operator=(const MappedFile&) = delete;
  ~MappedFile();

  // Word-aligned (a mapping starts on a page, a read buffer comes from the allocator).
  std::span<const std::uint8_t> bytes() const { return bytes_; }

 private:
  MappedFile() = default;

  void* mapping_ = nullptr;
  std::span<const std::uint8_t> bytes_;
  std::vector<std::uint8_t> read_;
};

}  // namespace vyr_tool
