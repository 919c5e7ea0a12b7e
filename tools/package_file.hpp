#pragma once

// How the tool opens a package: mapped through PackageView::open, so that checking or imaging a
// large package touches only the bytes it needs, or read into memory with --no-mmap.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "vyr_package/view.hpp"

namespace vyr_tool {

class PackageFile {
 public:
  // Opens and checks the package at `path` ("-" reads standard input); ToolError naming the path
  // otherwise.
  static PackageFile open(const std::string& path, bool map);

  const vyr_package::PackageView& view() const { return *view_; }

  // A mapped file that another process shortened since it was opened would fault when its lost
  // pages are touched; this fails with ToolError instead. Call it before reading segment data.
  void check_unchanged() const;

 private:
  PackageFile(std::string path, std::vector<std::uint8_t> bytes)
      : path_(std::move(path)), bytes_(std::move(bytes)) {}

  std::string path_;
  std::vector<std::uint8_t> bytes_;  // the package when it is read rather than mapped
  std::optional<std::uint64_t> mapped_size_;
  std::optional<vyr_package::PackageView> view_;
};

}  // namespace vyr_tool
