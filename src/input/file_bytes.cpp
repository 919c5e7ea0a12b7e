/*
 * Loads a whole file into memory for reading. open rejects directories, maps a non-empty regular
 * file privately and read-only, and otherwise copies the file into read_ through read_all. A
 * FileBytes holds either the mapping or read_, and bytes() returns whichever is set. Moves hand
 * the mapping over and null the source, so only one object unmaps it, from either the destructor
 * or move assignment.
 */
#include "input/file_bytes.hpp"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <new>
#include <system_error>
#include <utility>

#include "core/failure.hpp"

namespace vyr_package::detail {

namespace {

constexpr std::size_t kReadChunkBytes = std::size_t{1} << 20;

PackageError file_error(int error, const std::filesystem::path& file) {
  return PackageError::io(std::error_code(error, std::system_category()), file.string());
}

// Closes the descriptor on every path out of `open`.
class Descriptor {
 public:
  explicit Descriptor(int fd) : fd_(fd) {}
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  ~Descriptor() {
    if (fd_ >= 0) ::close(fd_);
  }
  int get() const { return fd_; }

 private:
  int fd_;
};

// Reads to the end of the file, growing the buffer with what arrives.
Result<std::vector<std::uint8_t>> read_all(int fd, std::size_t expected,
                                           const std::filesystem::path& file) {
  try {
    std::vector<std::uint8_t> bytes;
    // Reserving the expected size lets a regular file that doesn't grow fill the buffer without
    // reallocating.
    bytes.reserve(expected);
    std::size_t filled = 0;
    for (;;) {
      // Keeps at least one chunk free past filled, so each read can take up to 1 MiB.
      if (bytes.size() - filled < kReadChunkBytes) bytes.resize(filled + kReadChunkBytes);
      const ssize_t got = ::read(fd, bytes.data() + filled, bytes.size() - filled);
      if (got < 0) {
        if (errno == EINTR) continue;
        return file_error(errno, file);
      }
      if (got == 0) break;
      filled += static_cast<std::size_t>(got);
    }
    bytes.resize(filled);
    return bytes;
  } catch (const std::bad_alloc&) {
    return out_of_memory("reading a package file");
  }
}

}  // namespace

Result<FileBytes> FileBytes::open(const std::filesystem::path& file) {
  const Descriptor fd(::open(file.c_str(), O_RDONLY | O_CLOEXEC));
  if (fd.get() < 0) return file_error(errno, file);
  struct stat status {};
  if (::fstat(fd.get(), &status) != 0) return file_error(errno, file);
  // Opening a directory read-only can succeed, so a directory is refused here with EISDIR.
  if (S_ISDIR(status.st_mode)) return file_error(EISDIR, file);

  FileBytes result;
  const auto size = static_cast<std::size_t>(status.st_size);
  // A mapping needs a non-zero length, so empty files and streams, whose size means nothing, are
  // read instead.
  if (S_ISREG(status.st_mode) && size > 0) {
    void* mapping = ::mmap(nullptr, size, PROT_READ, MAP_PRIVATE, fd.get(), 0);
    // A failed mapping falls back to reading rather than failing. The mapping stays valid after
    // the descriptor closes.
    if (mapping != MAP_FAILED) {
      result.mapping_ = mapping;
      result.mapped_size_ = size;
      return result;
    }
  }
  auto bytes = read_all(fd.get(), S_ISREG(status.st_mode) ? size : 0, file);
  if (!bytes) return std::move(bytes).error();
  result.read_ = std::move(*bytes);
  return result;
}

FileBytes::FileBytes(FileBytes&& other) noexcept
    : mapping_(std::exchange(other.mapping_, nullptr)),
      mapped_size_(std::exchange(other.mapped_size_, 0)),
      read_(std::move(other.read_)) {}

FileBytes& FileBytes::operator=(FileBytes&& other) noexcept {
  // Releases this object's own mapping before taking over the other's. The self-check keeps a
  // self-move from unmapping the mapping it still needs.
  if (this != &other) {
    unmap();
    mapping_ = std::exchange(other.mapping_, nullptr);
    mapped_size_ = std::exchange(other.mapped_size_, 0);
    read_ = std::move(other.read_);
  }
  return *this;
}

FileBytes::~FileBytes() {
  unmap();
}

void FileBytes::unmap() noexcept {
  if (mapping_ != nullptr) ::munmap(mapping_, mapped_size_);
  mapping_ = nullptr;
  mapped_size_ = 0;
}

std::span<const std::uint8_t> FileBytes::bytes() const {
  if (mapping_ != nullptr) return {static_cast<const std::uint8_t*>(mapping_), mapped_size_};
  return read_;
}

}  // namespace vyr_package::detail
