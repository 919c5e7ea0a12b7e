/*
 * Gives the bytes of an input path, with "-" meaning standard input. A regular, non-empty file is
 * given as a read-only private mapping; any other input is given as a buffer filled by reading to
 * end of input. open holds the descriptor in a Descriptor guard that closes it on every exit, so a
 * mapping outlives its descriptor. The MappedFile then keeps either mapping_ with bytes_ over it,
 * or read_ with bytes_ over that vector. The destructor unmaps only when mapping_ is set, and a
 * move hands the mapping over by nulling it in the source.
 */
#include "mapped_file.hpp"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <utility>

#include "tool_error.hpp"

namespace vyr_tool {

namespace {

[[noreturn]] void fail_read(const std::string& path, int error) {
  throw FileError(path, "Io", std::string("cannot read: ") + std::strerror(error));
}

// Closes the descriptor when the file has been taken in or the reading failed.
struct Descriptor {
  int fd;
  bool owned;
  ~Descriptor() {
    // Standard input is not owned, so it stays open after the read.
    if (owned) ::close(fd);
  }
};

std::vector<std::uint8_t> read_all(int fd, const std::string& path) {
  std::vector<std::uint8_t> bytes;
  std::size_t used = 0;
  for (;;) {
    // The buffer starts at 64 KiB and doubles each time it fills.
    if (used == bytes.size()) bytes.resize(std::max<std::size_t>(bytes.size() * 2, 1 << 16));
    const ssize_t got = ::read(fd, bytes.data() + used, bytes.size() - used);
    if (got < 0) {
      // A read interrupted by a signal is retried rather than reported.
      if (errno == EINTR) continue;
      fail_read(path, errno);
    }
    if (got == 0) break;
    used += static_cast<std::size_t>(got);
  }
  bytes.resize(used);
  return bytes;
}

}  // namespace

MappedFile MappedFile::open(const std::string& path, bool map) {
  const bool standard_input = path == "-";
  const Descriptor file{standard_input ? STDIN_FILENO : ::open(path.c_str(), O_RDONLY | O_CLOEXEC),
                        !standard_input};
  if (file.fd < 0) fail_read(path, errno);
  struct stat status {};
  if (::fstat(file.fd, &status) != 0) fail_read(path, errno);
  // A directory can be opened for reading but yields no bytes, so it is refused with EISDIR as the
  // reason.
  if (S_ISDIR(status.st_mode)) fail_read(path, EISDIR);

  MappedFile result;
  // An empty file is read instead of mapped, since a zero-length mapping cannot be made; a failed
  // mapping also falls back to reading.
  if (map && S_ISREG(status.st_mode) && status.st_size > 0) {
    const auto size = static_cast<std::size_t>(status.st_size);
    void* mapping = ::mmap(nullptr, size, PROT_READ, MAP_PRIVATE, file.fd, 0);
    if (mapping != MAP_FAILED) {
      result.mapping_ = mapping;
      result.bytes_ = std::span(static_cast<const std::uint8_t*>(mapping), size);
      return result;
    }
  }
  result.read_ = read_all(file.fd, path);
  // The vector's heap buffer stays put when the result is moved, so bytes_ still points into
  // read_.
  result.bytes_ = result.read_;
  return result;
}

MappedFile::MappedFile(MappedFile&& other) noexcept
    : mapping_(std::exchange(other.mapping_, nullptr)),
      bytes_(std::exchange(other.bytes_, {})),
      read_(std::move(other.read_)) {}

MappedFile::~MappedFile() {
  if (mapping_) ::munmap(mapping_, bytes_.size());
}

}  // namespace vyr_tool
