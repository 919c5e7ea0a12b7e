#pragma once

// The bytes of a file, mapped read-only where the system allows and read into memory where it
// does not (pipes, empty files, file systems without mapping).

#include <cstdint>
#include <filesystem>
#include <span>
#include <vector>

#include "vyr_package/result.hpp"

namespace vyr_package::detail {

class FileBytes {
 public:
  // Failing to open, map or read the file is an Io error naming the path.
  static Result<FileBytes> open(const std::filesystem::path& file);

  FileBytes(FileBytes&& other) noexcept;
  FileBytes& operator=(FileBytes&& other) noexcept;
  FileBytes(const FileBytes&) = delete;
  FileBytes& operator=(const FileBytes&) = delete;
  ~FileBytes();

  std::span<const std::uint8_t> bytes() const;

 private:
  FileBytes() = default;
  void unmap() noexcept;

  void* mapping_ = nullptr;
  std::size_t mapped_size_ = 0;
  std::vector<std::uint8_t> read_;  // the file's bytes when it was not mapped
};

}  // namespace vyr_package::detail
