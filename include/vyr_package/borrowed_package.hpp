#pragma once

// Writing a package whose segment data the caller owns: a compiler's weights in its own buffers, or
// a package read as a view and written back with its metadata changed. The data is read where it
// lies while the message is written and is never copied into memory.

#include <cstdint>
#include <filesystem>
#include <span>
#include <vector>

#include "vyr_package/application.hpp"
#include "vyr_package/export.hpp"
#include "vyr_package/output_file.hpp"
#include "vyr_package/result.hpp"
#include "vyr_package/view.hpp"

namespace vyr_package {

// Every record of the package in `metadata` but its tiles, which are `tiles` (the metadata's own
// `tiles` list must be empty, as a view's metadata() is). Both are borrowed: they must outlive each
// call. Segment data that is not word-aligned is copied into the message, as the message layer
// requires; a view's data and std::allocator's storage always are.
struct VYR_PACKAGE_API BorrowedPackage {
  const Application& metadata;
  std::span<const TileView> tiles;

  // As the Application operations of the same names, giving the same bytes for equal records.
  Result<void> validate() const;
  Result<void> write(std::vector<std::uint8_t>& output) const;
  Result<std::uint64_t> write_file(const std::filesystem::path& path,
                                   const OutputFileOptions& options = {}) const;
  Result<std::uint64_t> write_to_descriptor(int fd) const;
  Result<std::uint64_t> write_to_sink(const ByteSink& sink) const;
};

}  // namespace vyr_package
