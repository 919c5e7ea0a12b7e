#include "output/gathered_write.hpp"

#include <limits.h>
#include <sys/uio.h>

#include <algorithm>
#include <cerrno>
#include <system_error>
#include <vector>

namespace vyr_package::detail {

namespace {

// Drops the first `written` bytes of the pieces from `next` on; returns the first piece not done.
std::size_t advance(std::vector<iovec>& pieces, std::size_t next, std::size_t written) {
  while (written > 0) {
    iovec& piece = pieces[next];
    const std::size_t taken = std::min(written, piece.iov_len);
    piece.iov_base = static_cast<std::uint8_t*>(piece.iov_base) + taken;
    piece.iov_len -= taken;
    written -= taken;
    if (piece.iov_len == 0) ++next;
  }
  return next;
}

}  // namespace

Result<void> write_gathered(int fd, std::span<const std::span<const std::uint8_t>> pieces) {
  std::vector<iovec> vectors;
  vectors.reserve(pieces.size());
  for (const auto& piece : pieces) {
    // writev does not write through its pointers; iovec simply has no const form.
    if (!piece.empty()) vectors.push_back({const_cast<std::uint8_t*>(piece.data()), piece.size()});
  }
  std::size_t next = 0;
  while (next < vectors.size()) {
    const int count = static_cast<int>(std::min<std::size_t>(vectors.size() - next, IOV_MAX));
    const ssize_t written = ::writev(fd, vectors.data() + next, count);
    if (written < 0 && errno == EINTR) continue;
    // A write of nothing when something was asked is the device refusing more: no space.
    if (written <= 0) {
      return PackageError::io(
          std::error_code(written < 0 ? errno : ENOSPC, std::system_category()));
    }
    next = advance(vectors, next, static_cast<std::size_t>(written));
  }
  return {};
}

}  // namespace vyr_package::detail
