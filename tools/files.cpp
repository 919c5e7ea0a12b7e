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

#include "descriptor_stream.hpp"
#include "signal_guard.hpp"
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

// Runs `produce` onto the descriptor; false with errno set when a write failed.
bool produce_into(int fd, const Produce& produce) {
  DescriptorBuffer buffer(fd);
  std::ostream stream(&buffer);
  produce(stream);
  stream.flush();
  errno = buffer.error();
  return buffer.error() == 0 && stream.good();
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

// A short hidden name beside the target, for mkstemp: a target whose name is near the system's
// limit still gets a temporary file.
std::string temporary_name(const fs::path& target) {
  return (target.parent_path() / ".vyr-package.XXXXXX").string();
}

// A new file beside `target`, holding what `produce` wrote, and removed again unless it is
// renamed into place.
class TemporaryFile {
 public:
  TemporaryFile(const fs::path& target, const std::string& path)
      : path_(path), name_(temporary_name(target)), fd_(::mkstemp(name_.data())) {
    if (fd_.get() < 0) {
      name_.clear();
      fail_write(path, errno);
    }
    guard_.emplace(name_);
  }
  TemporaryFile(const TemporaryFile&) = delete;
  TemporaryFile& operator=(const TemporaryFile&) = delete;
  ~TemporaryFile() {
    if (!name_.empty()) ::unlink(name_.c_str());
  }

  const std::string& name() const { return name_; }

  // An exception from `produce` leaves the file to the destructor.
  void fill(const Produce& produce) {
    if (!produce_into(fd_.get(), produce) || ::fsync(fd_.get()) != 0) discard(errno);
  }

  // Gives the file the old file's owner (where permitted) and mode, or a new file's mode, and
  // renames it to `target`, which it replaces whole.
  void replace(const fs::path& target, const std::optional<struct stat>& existing) {
    if (existing) {
      // Keep the owner where permitted; the group alone may still be kept when the owner cannot.
      if (::fchown(fd_.get(), existing->st_uid, existing->st_gid) != 0)
        (void)::fchown(fd_.get(), static_cast<uid_t>(-1), existing->st_gid);
    }
    // mkstemp creates the file private: give it the old file's mode, or a new file's.
    const mode_t mask = ::umask(0);
    ::umask(mask);
    const mode_t mode = existing ? existing->st_mode & 07777 : 0666 & ~mask;
    if (::fchmod(fd_.get(), mode) != 0) discard(errno);
    if (!fd_.close()) discard(errno);
    if (::rename(name_.c_str(), target.c_str()) != 0) discard(errno);
    name_.clear();
    sync_folder(target.parent_path(), path_);
  }

 private:
  [[noreturn]] void discard(int error) {
    ::unlink(std::exchange(name_, {}).c_str());
    fail_write(path_, error);
  }

  std::string path_, name_;
  Descriptor fd_;
  std::optional<TemporaryFileGuard> guard_;  // removes the file if a signal ends the tool
};

// Writes into a device, FIFO or socket as a stream, as it is produced.
void stream_in_place(const fs::path& target, const Produce& produce, const std::string& path) {
  Descriptor file(::open(target.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC));
  if (file.get() < 0 || !produce_into(file.get(), produce) || !file.close())
    fail_write(path, errno);
}

bool g_replace_linked_files = false;

// Where a write to `path` goes, links followed, and so how it is written there.
struct Destination {
  enum Kind {
    StandardOutput,  // "-": the tool checks it once, after its command has run
    Replaced,        // a new file, or a regular file: replaced whole
    Stream,          // a device, FIFO or socket: written as a stream
  } kind;
  fs::path target;
  std::optional<struct stat> existing;
};

// A file with other names is never rewritten in place: a reader may have mapped it under one of
// them, and a file that shrinks under its mapping kills that reader.
[[noreturn]] void refuse_linked(const std::string& path, nlink_t links) {
  throw ToolError(path + ": has " + std::to_string(links - 1) +
                  " other name(s) (hard links), which would see it change; write to another "
                  "file, or give --replace-linked to replace this name alone (the other names "
                  "keep the old file)");
}

Destination destination(const std::string& path, Links links) {
  if (path == "-") return {Destination::StandardOutput, {}, {}};
  if (links == Links::Refuse) {
    std::error_code error;
    if (fs::is_symlink(fs::symlink_status(path, error)))
      throw ToolError(path + ": is a symbolic link; only regular files are written here");
  }
  fs::path target = resolve_links(path);
  struct stat status {};
  if (::stat(target.c_str(), &status) != 0) {
    if (errno != ENOENT) fail_write(path, errno);
    return {Destination::Replaced, std::move(target), std::nullopt};
  }
  if (S_ISDIR(status.st_mode)) fail_write(path, EISDIR);
  if (!S_ISREG(status.st_mode)) return {Destination::Stream, std::move(target), status};
  if (status.st_nlink > 1 && !g_replace_linked_files) refuse_linked(path, status.st_nlink);
  return {Destination::Replaced, std::move(target), status};
}

void write_to(const Destination& to, const std::string& path, const Produce& produce) {
  switch (to.kind) {
    case Destination::StandardOutput:
      return produce(std::cout);
    case Destination::Stream:
      return stream_in_place(to.target, produce, path);
    case Destination::Replaced:
      break;
  }
  TemporaryFile produced(to.target, path);
  produced.fill(produce);
  produced.replace(to.target, to.existing);
}

}  // namespace

void replace_linked_files(bool replace) {
  g_replace_linked_files = replace;
}

void write_file(const std::string& path, const Produce& produce, Links links) {
  write_to(destination(path, links), path, produce);
}

void write_file(const std::string& path, std::span<const std::uint8_t> bytes, Links links) {
  write_file(
      path,
      [&](std::ostream& stream) {
        stream.write(reinterpret_cast<const char*>(bytes.data()),
                     static_cast<std::streamsize>(bytes.size()));
      },
      links);
}

void write_file(const std::string& path, const std::string& text, Links links) {
  write_file(path, std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()),
             links);
}

void make_directory(const std::string& path) {
  std::error_code error;
  fs::create_directories(path, error);
  if (error) fail_write(path, error.value());
  if (!fs::is_directory(path, error)) fail_write(path, ENOTDIR);
}

}  // namespace vyr_tool
