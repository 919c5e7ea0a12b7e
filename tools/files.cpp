#include "files.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <optional>
#include <utility>

#include "tool_error.hpp"

namespace vyr_tool {

namespace {

namespace fs = std::filesystem;

// Symbolic links are followed to this many levels, as the system itself does.
constexpr int kMaxLinkDepth = 40;

[[noreturn]] void fail_write(const std::string& path, int error) {
  throw ToolError(path + ": cannot write: " + std::strerror(error));
}

class Descriptor {
 public:
  explicit Descriptor(int fd) : fd_(fd) {}
  ~Descriptor() {
    if (fd_ >= 0) ::close(fd_);
  }
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  int get() const { return fd_; }
  // Closing can report a failed write (on network file systems); it is checked like one.
  bool close() { return ::close(std::exchange(fd_, -1)) == 0; }

 private:
  int fd_;
};

bool write_all(int fd, std::span<const std::uint8_t> bytes) {
  while (!bytes.empty()) {
    const ssize_t written = ::write(fd, bytes.data(), bytes.size());
    if (written < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    bytes = bytes.subspan(static_cast<std::size_t>(written));
  }
  return true;
}

// The path that a write to `path` reaches: symbolic links followed, also dangling ones.
fs::path resolve_links(fs::path path) {
  for (int depth = 0; depth < kMaxLinkDepth; ++depth) {
    std::error_code error;
    if (!fs::is_symlink(fs::symlink_status(path, error))) return path;
    const fs::path target = fs::read_symlink(path, error);
    if (error) return path;
    path = target.is_absolute() ? target : path.parent_path() / target;
  }
  fail_write(path.string(), ELOOP);
}

void sync_folder(const fs::path& folder, const std::string& path) {
  const Descriptor dir(
      ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (dir.get() < 0 || ::fsync(dir.get()) != 0) fail_write(path, errno);
}

// Replaces a regular file (or creates a new one) through a temporary file and a rename.
void replace_file(const fs::path& target, const std::optional<struct stat>& existing,
                  std::span<const std::uint8_t> bytes, const std::string& path) {
  std::string name = ".";
  name += target.filename().string();
  name += ".XXXXXX";
  std::string temporary = (target.parent_path() / name).string();
  Descriptor file(::mkstemp(temporary.data()));
  if (file.get() < 0) fail_write(path, errno);
  const auto discard = [&](int error) {
    ::unlink(temporary.c_str());
    fail_write(path, error);
  };
  if (existing) {
    // Keep the owner where permitted; the group alone may still be kept when the owner cannot.
    if (::fchown(file.get(), existing->st_uid, existing->st_gid) != 0)
      (void)::fchown(file.get(), static_cast<uid_t>(-1), existing->st_gid);
  }
  // mkstemp creates the file private: give it the old file's mode, or a new file's.
  const mode_t mask = ::umask(0);
  ::umask(mask);
  const mode_t mode = existing ? existing->st_mode & 07777 : 0666 & ~mask;
  if (::fchmod(file.get(), mode) != 0) discard(errno);
  if (!write_all(file.get(), bytes) || ::fsync(file.get()) != 0) discard(errno);
  if (!file.close()) discard(errno);
  if (::rename(temporary.c_str(), target.c_str()) != 0) discard(errno);
  sync_folder(target.parent_path(), path);
}

// Writes over an existing file in place: a stream (device, FIFO, socket) or a file with several
// names. A regular file's space is reserved before its first byte changes.
void write_in_place(const fs::path& target, bool regular, std::span<const std::uint8_t> bytes,
                    const std::string& path) {
  Descriptor file(::open(target.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC));
  if (file.get() < 0) fail_write(path, errno);
  if (regular) {
    const int reserved = ::posix_fallocate(file.get(), 0, static_cast<off_t>(bytes.size()));
    if (reserved != 0 && reserved != EOPNOTSUPP && reserved != EINVAL) fail_write(path, reserved);
  }
  if (!write_all(file.get(), bytes)) fail_write(path, errno);
  if (regular &&
      (::ftruncate(file.get(), static_cast<off_t>(bytes.size())) != 0 || ::fsync(file.get()) != 0))
    fail_write(path, errno);
  if (!file.close()) fail_write(path, errno);
}

void write_standard_output(std::span<const std::uint8_t> bytes) {
  std::cout.write(reinterpret_cast<const char*>(bytes.data()),
                  static_cast<std::streamsize>(bytes.size()));
}

}  // namespace

void write_file(const std::string& path, std::span<const std::uint8_t> bytes) {
  if (path == "-") return write_standard_output(bytes);
  const fs::path target = resolve_links(path);
  struct stat status {};
  if (::stat(target.c_str(), &status) != 0) {
    if (errno != ENOENT) fail_write(path, errno);
    return replace_file(target, std::nullopt, bytes, path);
  }
  if (S_ISDIR(status.st_mode)) fail_write(path, EISDIR);
  if (S_ISREG(status.st_mode) && status.st_nlink <= 1)
    return replace_file(target, status, bytes, path);
  write_in_place(target, S_ISREG(status.st_mode), bytes, path);
}

void write_file(const std::string& path, const std::string& text) {
  write_file(path, std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
}

void make_directory(const std::string& path) {
  std::error_code error;
  fs::create_directories(path, error);
  if (error) fail_write(path, error.value());
  if (!fs::is_directory(path, error)) fail_write(path, ENOTDIR);
}

}  // namespace vyr_tool
