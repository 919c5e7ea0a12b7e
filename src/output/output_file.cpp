// write_output_file: where a write to a path goes, links followed, and how it is written there.

#include "vyr_package/output_file.hpp"

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <utility>

#include "core/failure.hpp"
#include "core/message_format.hpp"
#include "output/termination_guard.hpp"
#include "output/unfinished_files.hpp"

namespace vyr_package {

namespace {

namespace fs = std::filesystem;

// Symbolic links are followed to this many levels, as the system itself does.
constexpr int kMaxLinkDepth = 40;

PackageError write_error(int error, const fs::path& path) {
  return PackageError::io(std::error_code(error, std::system_category()), path.string());
}

// The path's own name in errors, whatever error the filler reported.
Result<void> about_path(Result<void> written, const fs::path& path) {
  if (written || written.error().kind() != ErrorKind::Io) return written;
  return PackageError::io(written.error().io_code(), path.string());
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

// The path that a write to `path` reaches: symbolic links followed, also dangling ones.
Result<fs::path> resolve_links(const fs::path& path) {
  fs::path reached = path;
  for (int depth = 0; depth < kMaxLinkDepth; ++depth) {
    std::error_code error;
    if (!fs::is_symlink(fs::symlink_status(reached, error))) return reached;
    const fs::path target = fs::read_symlink(reached, error);
    if (error) return reached;
    reached = target.is_absolute() ? target : reached.parent_path() / target;
  }
  return write_error(ELOOP, path);
}

Result<void> sync_folder(const fs::path& folder, const fs::path& path) {
  const Descriptor dir(
      ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (dir.get() < 0 || ::fsync(dir.get()) != 0) return write_error(errno, path);
  return {};
}

// A short hidden name beside the target, for mkstemp: a target whose name is near the system's
// limit still gets a temporary file.
std::string temporary_name(const fs::path& target) {
  return (target.parent_path() / ".vyr-package.XXXXXX").string();
}

// A new file beside the target, removed again unless it is renamed into place; while it exists,
// remove_unfinished_output_files removes it too.
class TemporaryFile {
 public:
  explicit TemporaryFile(const fs::path& target)
      : unfinished_(temporary_name(target)), fd_(create(target)) {
    if (fd_.get() < 0) {
      error_ = errno;
      name_.clear();
    }
  }
  TemporaryFile(const TemporaryFile&) = delete;
  TemporaryFile& operator=(const TemporaryFile&) = delete;
  ~TemporaryFile() {
    if (!name_.empty()) ::unlink(name_.c_str());
  }

  // mkstemp completes the name where remove_unfinished_output_files reads it, so the file is
  // guarded from the moment it exists.
  int create(const fs::path& target) {
    if (char* published = unfinished_.name()) {
      const int fd = ::mkstemp(published);
      name_ = published;
      return fd;
    }
    name_ = temporary_name(target);
    return ::mkstemp(name_.data());
  }

  // The reason the file could not be created, or 0.
  int error() const { return error_; }
  int fd() const { return fd_.get(); }

  // Gives the file the old file's owner (where permitted) and mode, or a new file's mode, syncs
  // it and renames it to `target`, which it replaces whole; false with errno set otherwise.
  bool replace(const fs::path& target, const std::optional<struct stat>& existing) {
    if (existing) {
      // Keep the owner where permitted; the group alone may still be kept when the owner cannot.
      if (::fchown(fd_.get(), existing->st_uid, existing->st_gid) != 0)
        (void)::fchown(fd_.get(), static_cast<uid_t>(-1), existing->st_gid);
    }
    // mkstemp creates the file private: give it the old file's mode, or a new file's.
    const mode_t mask = ::umask(0);
    ::umask(mask);
    const mode_t mode = existing ? existing->st_mode & 07777 : 0666 & ~mask;
    if (::fchmod(fd_.get(), mode) != 0 || ::fsync(fd_.get()) != 0 || !fd_.close()) return false;
    if (::rename(name_.c_str(), target.c_str()) != 0) return false;
    name_.clear();
    return true;
  }

 private:
  detail::UnfinishedFile unfinished_;
  std::string name_;  // empty once renamed into place, or when no file was created
  Descriptor fd_;
  int error_ = 0;
};

// Where a write to a path goes, links followed, and so how it is written there.
struct Destination {
  enum Kind {
    Replaced,  // a new file, or a regular file: replaced whole
    Stream,    // standard output, a device, a FIFO or a socket: written as a stream
  } kind;
  fs::path target;
  std::optional<struct stat> existing;
  int open_fd = -1;  // a stream this process already holds open: written as it is, never closed
};

// A file with other names is never rewritten in place: a reader may have mapped it under one of
// them, and a file that shrinks under its mapping kills that reader.
PackageError refuse_linked(const fs::path& path, nlink_t links, const OutputFileOptions& options) {
  return PackageError::invalid(detail::format_message(
      "{}: has {} other name(s) (hard links), which would see it change; write to another file, "
      "or {} to replace this name alone (the other names keep the old file)",
      path.string(), links - 1, options.replace_linked_hint));
}

}  // namespace

// Such a path is the caller's open file (often the shell's `>> log` or a pipe), not a name to
// replace: following it and renaming over its target would destroy what the caller appends to.
std::optional<int> named_descriptor(const fs::path& path) {
  const std::string text = path.lexically_normal().string();
  if (text == "/dev/stdout") return STDOUT_FILENO;
  if (text == "/dev/stderr") return STDERR_FILENO;
  const std::string own_fds = "/proc/" + std::to_string(::getpid()) + "/fd/";
  for (const std::string_view folder :
       {std::string_view("/dev/fd/"), std::string_view("/proc/self/fd/"),
        std::string_view(own_fds)}) {
    if (!text.starts_with(folder)) continue;
    const std::string_view number = std::string_view(text).substr(folder.size());
    int fd = -1;
    const auto [end, error] = std::from_chars(number.data(), number.data() + number.size(), fd);
    if (error == std::errc() && end == number.data() + number.size() && !number.empty() &&
        number.front() != '-') {
      return fd;
    }
  }
  return std::nullopt;
}

namespace {

Result<Destination> destination(const fs::path& path, const OutputFileOptions& options) {
  if (path == "-") return Destination{Destination::Stream, {}, std::nullopt, STDOUT_FILENO};
  if (const auto fd = named_descriptor(path)) {
    if (::fcntl(*fd, F_GETFD) < 0) return write_error(errno, path);
    return Destination{Destination::Stream, {}, std::nullopt, *fd};
  }
  std::error_code error;
  if (!options.follow_symlink && fs::is_symlink(fs::symlink_status(path, error))) {
    return PackageError::invalid(path.string() +
                                 ": is a symbolic link; only regular files are written here");
  }
  auto target = resolve_links(path);
  if (!target) return std::move(target).error();
  struct stat status {};
  if (::stat(target->c_str(), &status) != 0) {
    if (errno != ENOENT) return write_error(errno, path);
    return Destination{Destination::Replaced, std::move(*target), std::nullopt, -1};
  }
  if (S_ISDIR(status.st_mode)) return write_error(EISDIR, path);
  if (!S_ISREG(status.st_mode))
    return Destination{Destination::Stream, std::move(*target), status, -1};
  if (status.st_nlink > 1 && !options.replace_linked)
    return refuse_linked(path, status.st_nlink, options);
  return Destination{Destination::Replaced, std::move(*target), status, -1};
}

// A listening Unix socket at `target`, connected to as a stream; -1 with errno set otherwise.
int connect_to_socket(const fs::path& target) {
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  const std::string& name = target.native();
  if (name.size() >= sizeof address.sun_path) {
    errno = ENAMETOOLONG;
    return -1;
  }
  name.copy(address.sun_path, name.size());
  const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return -1;
  if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
    const int error = errno;
    ::close(fd);
    errno = error;
    return -1;
  }
  return fd;
}

Result<void> stream_in_place(const Destination& to, const DescriptorFill& fill,
                             const fs::path& path) {
  if (to.open_fd >= 0) return about_path(fill(to.open_fd), path);
  const bool socket = to.existing && S_ISSOCK(to.existing->st_mode);
  Descriptor file(socket ? connect_to_socket(to.target)
                         : ::open(to.target.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC));
  if (file.get() < 0) return write_error(errno, path);
  if (auto written = fill(file.get()); !written) return about_path(std::move(written), path);
  if (!file.close()) return write_error(errno, path);
  return {};
}

Result<void> replace_whole(const Destination& to, const DescriptorFill& fill,
                           const fs::path& path) {
  const detail::TerminationGuard ending_signals_remove_it;
  TemporaryFile produced(to.target);
  if (produced.error() != 0) return write_error(produced.error(), path);
  if (auto written = fill(produced.fd()); !written) return about_path(std::move(written), path);
  if (!produced.replace(to.target, to.existing)) return write_error(errno, path);
  return sync_folder(to.target.parent_path(), path);
}

}  // namespace

Result<void> write_output_file(const fs::path& path, const DescriptorFill& fill,
                               const OutputFileOptions& options) {
  return detail::memory_guarded("writing a file", [&]() -> Result<void> {
    auto to = destination(path, options);
    if (!to) return std::move(to).error();
    if (to->kind == Destination::Stream) return stream_in_place(*to, fill, path);
    return replace_whole(*to, fill, path);
  });
}

Result<void> write_all(int fd, std::span<const std::uint8_t> bytes) {
  while (!bytes.empty()) {
    const ssize_t written = ::write(fd, bytes.data(), bytes.size());
    if (written < 0) {
      if (errno == EINTR) continue;
      return PackageError::io(std::error_code(errno, std::system_category()));
    }
    bytes = bytes.subspan(static_cast<std::size_t>(written));
  }
  return {};
}

}  // namespace vyr_package
