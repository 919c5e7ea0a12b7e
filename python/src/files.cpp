#include "files.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <system_error>

namespace vyr_python {
namespace {

vyr_package::PackageError last_os_error() {
  return vyr_package::PackageError::io(std::error_code(errno, std::generic_category()));
}

class FileDescriptor {
 public:
  explicit FileDescriptor(int fd) : fd_(fd) {}
  ~FileDescriptor() {
    if (fd_ >= 0) ::close(fd_);
  }
  FileDescriptor(const FileDescriptor&) = delete;
  FileDescriptor& operator=(const FileDescriptor&) = delete;
  int get() const { return fd_; }

 private:
  int fd_;
};

}  // namespace

std::filesystem::path path_argument(py::handle path) {
  return std::string(py::bytes(py::module_::import("os").attr("fsencode")(path)));
}

vyr_package::Result<std::vector<std::uint8_t>> read_whole_file(const std::filesystem::path& path) {
  const FileDescriptor file(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (file.get() < 0) return last_os_error();
  struct stat status {};
  if (::fstat(file.get(), &status) != 0) return last_os_error();
  if (S_ISDIR(status.st_mode))
    return vyr_package::PackageError::io(std::make_error_code(std::errc::is_a_directory));
  // The size is a hint: the file may have grown or shrunk since, and pipes report none.
  std::vector<std::uint8_t> bytes(
      static_cast<std::size_t>(status.st_size > 0 ? status.st_size : 0));
  std::size_t filled = 0;
  std::uint8_t overflow[65536];
  for (;;) {
    const bool full = filled == bytes.size();
    const ssize_t got = full ? ::read(file.get(), overflow, sizeof overflow)
                             : ::read(file.get(), bytes.data() + filled, bytes.size() - filled);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return last_os_error();
    if (got == 0) break;
    if (full) bytes.insert(bytes.end(), overflow, overflow + got);
    filled += static_cast<std::size_t>(got);
  }
  bytes.resize(filled);
  return bytes;
}

}  // namespace vyr_python
