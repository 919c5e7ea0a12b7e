/*
 * Opens a package in one of two ways. It reads every byte into memory, which standard input always
 * uses, or it maps the file. When it maps the file, it records the file's size at opening so that
 * check_unchanged can later find out whether the file was shortened.
 */
#include "package_file.hpp"

#include <filesystem>

#include "files.hpp"
#include "tool_error.hpp"

namespace vyr_tool {

namespace {

// The same words as every other file the tool cannot read.
vyr_package::PackageView expect_view(vyr_package::Result<vyr_package::PackageView> view,
                                     const std::string& path) {
  // An I/O failure gets the tool's common cannot-read wording with the system's error text, and
  // every other error goes through expect.
  if (!view && view.error().kind() == vyr_package::ErrorKind::Io) {
    throw ToolError(path + ": cannot read: " + view.error().io_code().message());
  }
  return expect(std::move(view), path);
}

}  // namespace

PackageFile PackageFile::open(const std::string& path, bool map) {
  if (!map || path == "-") {
    PackageFile file(path, read_file(path));
    file.view_.emplace(expect_view(vyr_package::PackageView::read(file.bytes_), path));
    return file;
  }
  PackageFile file(path, {});
  std::error_code error;
  // The size is taken before mapping; if it cannot be read, mapped_size_ stays empty and every
  // later check_unchanged returns at once.
  const std::uint64_t size = std::filesystem::file_size(path, error);
  file.view_.emplace(expect_view(vyr_package::PackageView::open(path), path));
  if (!error) file.mapped_size_ = size;
  file.check_unchanged();
  return file;
}

void PackageFile::check_unchanged() const {
  if (!mapped_size_) return;
  std::error_code error;
  const std::uint64_t size = std::filesystem::file_size(path_, error);
  // A size that cannot be read now counts as shortened too, while a file that grew passes.
  if (error || size < *mapped_size_) {
    throw ToolError(path_ + ": the file was shortened while it was being read (" +
                    std::to_string(*mapped_size_) + " bytes when opened); retry, or use --no-mmap");
  }
}

}  // namespace vyr_tool
