// InputFile: a file's bytes, mapped or read, with the path in every error.

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <new>
#include <system_error>
#include <utility>

#include "core/failure.hpp"
#include "core/little_endian.hpp"
#include "core/log_emit.hpp"
#include "core/message_format.hpp"
#include "vyr_package/input.hpp"
#include "wire/message_frame.hpp"

namespace vyr_package {

namespace {

constexpr std::size_t kReadChunkBytes = std::size_t{1} << 20;

PackageError file_error(int error, const std::filesystem::path& path) {
  return PackageError::io(std::error_code(error, std::system_category()), path.string());
}

bool is_standard_input(const std::filesystem::path& path) {
  return path == "-";
}

// Closes the descriptor on every path out of `open` (but never standard input).
class Descriptor {
 public:
  explicit Descriptor(const std::filesystem::path& path)
      : fd_(is_standard_input(path) ? STDIN_FILENO : ::open(path.c_str(), O_RDONLY | O_CLOEXEC)),
        owned_(!is_standard_input(path)) {}
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  ~Descriptor() {
    if (owned_ && fd_ >= 0) ::close(fd_);
  }
  int get() const { return fd_; }
  // A descriptor of the same file that outlives this one.
  int duplicate() const { return ::fcntl(fd_, F_DUPFD_CLOEXEC, 0); }

 private:
  int fd_;
  bool owned_;
};

// What a stream may hand over before it is refused: no input larger than the machine's memory can
// be held, and an endless device must not be read until the process dies.
std::uint64_t memory_bytes() {
  const long pages = ::sysconf(_SC_PHYS_PAGES);
  const long page = ::sysconf(_SC_PAGESIZE);
  if (pages <= 0 || page <= 0) return UINT64_MAX;
  return static_cast<std::uint64_t>(pages) * static_cast<std::uint64_t>(page);
}

PackageError larger_than_memory(const std::filesystem::path& path, std::uint64_t bytes) {
  return PackageError::io(
      std::make_error_code(std::errc::file_too_large),
      detail::format_message("{}: at least {} bytes, more than this machine's memory",
                             path.string(), bytes));
}

// Whether reading stopped at a byte `stop` names: the last one read, since none before it was.
bool stopped_at_byte(const std::vector<std::uint8_t>& bytes, std::size_t filled,
                     const ReadStop& stop) {
  return stop.after_byte != nullptr && filled > 0 && stop.after_byte(bytes[filled - 1]);
}

// Reads on from `filled` until `wanted` bytes are there, the input ends or a byte `stop` names has
// been read, growing the buffer with what arrives rather than ahead of it. Returns the bytes now
// held (up to that byte).
Result<std::size_t> read_into(int fd, std::vector<std::uint8_t>& bytes, std::size_t filled,
                              std::uint64_t wanted, const std::filesystem::path& path,
                              const ReadStop& stop = {}) {
  try {
    while (filled < wanted) {
      if (bytes.size() == filled) {
        const std::uint64_t grown = std::min<std::uint64_t>(
            wanted, std::max<std::uint64_t>(filled * 2, filled + kReadChunkBytes));
        bytes.resize(static_cast<std::size_t>(grown));
      }
      const ssize_t got = ::read(fd, bytes.data() + filled, bytes.size() - filled);
      if (got < 0) {
        if (errno == EINTR) continue;
        return file_error(errno, path);
      }
      if (got == 0) break;
      const auto arrived = bytes.begin() + static_cast<std::ptrdiff_t>(filled);
      filled += static_cast<std::size_t>(got);
      if (stop.after_byte == nullptr) continue;
      const auto first = std::find_if(arrived, arrived + got, stop.after_byte);
      if (first != arrived + got) return static_cast<std::size_t>(first - bytes.begin()) + 1;
    }
    return filled;
  } catch (const std::bad_alloc&) {
    return detail::out_of_memory("reading " + path.string());
  }
}

// The input up to `stop`: a regular file's size is known, a stream is read until it ends, stops or
// outgrows the machine's memory.
Result<std::vector<std::uint8_t>> read_to_end(int fd, std::optional<std::size_t> size,
                                              const std::filesystem::path& path,
                                              const ReadStop& stop) {
  std::vector<std::uint8_t> bytes;
  const std::uint64_t most = std::min(stop.max_bytes, memory_bytes());
  // One byte more than a regular file's size shows whether it grew meanwhile.
  const std::uint64_t first = size ? std::min<std::uint64_t>(*size + 1, most) : most;
  try {
    if (size) bytes.resize(first);
  } catch (const std::bad_alloc&) {
    return detail::out_of_memory("reading " + path.string());
  }
  auto filled = read_into(fd, bytes, 0, first, path, stop);
  if (!filled) return std::move(filled).error();
  if (*filled == first && first < most && !stopped_at_byte(bytes, *filled, stop)) {
    filled = read_into(fd, bytes, *filled, most, path, stop);
    if (!filled) return std::move(filled).error();
  }
  if (*filled == most && most < stop.max_bytes && !stopped_at_byte(bytes, *filled, stop))
    return larger_than_memory(path, most);
  bytes.resize(*filled);
  return bytes;
}

// Exactly one message from a stream: its segment table, then the bytes the table frames.
Result<std::vector<std::uint8_t>> read_one_message(int fd, const std::filesystem::path& path) {
  std::vector<std::uint8_t> bytes;
  auto filled = read_into(fd, bytes, 0, 4, path);
  if (!filled) return std::move(filled).error();
  if (*filled == 4) {
    filled = read_into(fd, bytes, *filled,
                       detail::segment_table_bytes(detail::load_le32(bytes.data())), path);
    if (!filled) return std::move(filled).error();
    if (const auto whole = detail::framed_message_bytes(std::span(bytes.data(), *filled))) {
      if (*whole > memory_bytes()) return larger_than_memory(path, *whole);
      filled = read_into(fd, bytes, *filled, *whole, path);
      if (!filled) return std::move(filled).error();
    }
  }
  // A message cut short is left to its reader, which says what it lacks.
  bytes.resize(*filled);
  return bytes;
}

}  // namespace

Result<InputFile> InputFile::open_as(const std::filesystem::path& path, ReadMode mode,
                                     bool one_message, const ReadStop& stop) {
  const Descriptor fd(path);
  if (fd.get() < 0) return file_error(errno, path);
  struct stat status {};
  if (::fstat(fd.get(), &status) != 0) return file_error(errno, path);
  if (S_ISDIR(status.st_mode)) return file_error(EISDIR, path);

  InputFile file;
  file.path_ = path;
  const bool regular = S_ISREG(status.st_mode);
  const auto size = static_cast<std::size_t>(status.st_size);
  if (regular && size > 0 && mode == ReadMode::Map) {
    // The mapping is kept only with a descriptor to read it safely through.
    const int kept = fd.duplicate();
    void* mapping =
        kept < 0 ? MAP_FAILED : ::mmap(nullptr, size, PROT_READ, MAP_PRIVATE, fd.get(), 0);
    if (mapping == MAP_FAILED && kept >= 0) ::close(kept);
    if (mapping != MAP_FAILED) {
      file.mapping_ = mapping;
      file.mapped_size_ = size;
      file.descriptor_ = kept;
      detail::log_event(LogLevel::Debug, "input file mapped",
                        {{"path", path.native()}, {"bytes", std::uint64_t{size}}});
      return file;
    }
  }
  auto bytes =
      !regular && one_message
          ? read_one_message(fd.get(), path)
          : read_to_end(fd.get(), regular ? std::optional(size) : std::nullopt, path, stop);
  if (!bytes) return std::move(bytes).error();
  file.read_ = std::move(*bytes);
  detail::log_event(LogLevel::Debug, "input file read into memory",
                    {{"path", path.native()}, {"bytes", std::uint64_t{file.read_.size()}}});
  return file;
}

Result<InputFile> InputFile::open(const std::filesystem::path& path, ReadMode mode) {
  return open_as(path, mode, false, {});
}

Result<InputFile> InputFile::open(const std::filesystem::path& path, ReadMode mode,
                                  const ReadStop& stop) {
  return open_as(path, mode, false, stop);
}

Result<InputFile> InputFile::open_message(const std::filesystem::path& path, ReadMode mode) {
  return open_as(path, mode, true, {});
}

InputFile::InputFile(InputFile&& other) noexcept
    : path_(std::move(other.path_)),
      mapping_(std::exchange(other.mapping_, nullptr)),
      mapped_size_(std::exchange(other.mapped_size_, 0)),
      descriptor_(std::exchange(other.descriptor_, -1)),
      read_(std::move(other.read_)) {}

InputFile& InputFile::operator=(InputFile&& other) noexcept {
  if (this != &other) {
    unmap();
    path_ = std::move(other.path_);
    mapping_ = std::exchange(other.mapping_, nullptr);
    mapped_size_ = std::exchange(other.mapped_size_, 0);
    descriptor_ = std::exchange(other.descriptor_, -1);
    read_ = std::move(other.read_);
  }
  return *this;
}

InputFile::~InputFile() {
  unmap();
}

void InputFile::unmap() noexcept {
  if (mapping_ != nullptr) ::munmap(mapping_, mapped_size_);
  if (descriptor_ >= 0) ::close(descriptor_);
  mapping_ = nullptr;
  mapped_size_ = 0;
  descriptor_ = -1;
}

std::span<const std::uint8_t> InputFile::bytes() const {
  if (mapping_ != nullptr) return {static_cast<const std::uint8_t*>(mapping_), mapped_size_};
  return read_;
}

PackageError InputFile::changed() const {
  return PackageError::io(std::make_error_code(std::errc::io_error), path_.string(),
                          "changed while being read");
}

// pread rather than the mapping: a read past the file's new end comes back short where touching
// the page would fault.
Result<void> InputFile::copy(std::span<const std::uint8_t> from, std::span<std::uint8_t> to) const {
  if (to.size() != from.size())
    return PackageError::invalid(detail::format_message("copying {} bytes of {} into {} bytes",
                                                        from.size(), path_.string(), to.size()));
  if (from.empty()) return {};
  if (mapping_ == nullptr) {
    std::memcpy(to.data(), from.data(), from.size());
    return {};
  }
  const auto* base = static_cast<const std::uint8_t*>(mapping_);
  if (from.data() < base || from.size() > mapped_size_ ||
      static_cast<std::size_t>(from.data() - base) > mapped_size_ - from.size())
    return PackageError::invalid(detail::format_message("copying {} bytes that do not lie in {}",
                                                        from.size(), path_.string()));
  auto offset = static_cast<off_t>(from.data() - base);
  std::size_t done = 0;
  while (done < to.size()) {
    const ssize_t got = ::pread(descriptor_, to.data() + done, to.size() - done, offset);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return file_error(errno, path_);
    if (got == 0) return changed();
    done += static_cast<std::size_t>(got);
    offset += got;
  }
  return {};
}

Result<void> InputFile::check_length() const {
  if (mapping_ == nullptr) return {};
  struct stat status {};
  if (::fstat(descriptor_, &status) != 0) return file_error(errno, path_);
  if (static_cast<std::uint64_t>(status.st_size) < mapped_size_) return changed();
  return {};
}

}  // namespace vyr_package
