#include "wire/message_writer.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <optional>

#include "core/failure.hpp"
#include "output/gathered_write.hpp"
#include "wire/message_pieces.hpp"

namespace vyr_package::detail {

namespace {

// Grows geometrically, so that a caller appending many messages to one buffer stays linear.
void append(const MessagePieces& message, std::vector<std::uint8_t>& output) {
  const std::size_t needed = output.size() + message.size();
  if (needed > output.capacity()) output.reserve(std::max(needed, output.capacity() * 2));
  for (const auto& piece : message.pieces())
    output.insert(output.end(), piece.begin(), piece.end());
}

Result<void> send(const MessagePieces& message, const ByteSink& sink) {
  for (const auto& piece : message.pieces()) {
    if (auto sent = sink(piece); !sent) return sent;
  }
  return {};
}

// Where the message lands in the descriptor's file: its current position, or the start of the
// message for a descriptor that cannot seek (a pipe, a socket).
std::uint64_t start_offset(int fd) {
  const off_t position = ::lseek(fd, 0, SEEK_CUR);
  return position < 0 ? 0 : static_cast<std::uint64_t>(position);
}

// Messages from this size on have their blocks reserved before they are written.
constexpr std::uint64_t kReservedFrom = std::uint64_t{1} << 20;

// Asks the file system for a large message's blocks in one piece before writing it: the writes
// then only fill them (about a tenth faster for a large package on ext4), and the file is laid
// out in few extents. Only for a regular file written at its position (with O_APPEND the bytes
// land elsewhere), and only a hint: the file keeps its size, and where it is refused (file
// systems without it, a full disk) the writes proceed as they would have and report any error
// themselves.
void reserve_space(int fd, std::uint64_t offset, std::uint64_t size) {
#if defined(FALLOC_FL_KEEP_SIZE)
  struct stat status {};
  const int flags = ::fcntl(fd, F_GETFL);
  if (size < kReservedFrom || ::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode) || flags < 0 ||
      (flags & O_APPEND) != 0)
    return;
  (void)::fallocate(fd, FALLOC_FL_KEEP_SIZE, static_cast<off_t>(offset), static_cast<off_t>(size));
#else
  (void)fd, (void)offset, (void)size;
#endif
}

Result<std::uint64_t> write_to_descriptor(
    kj::ArrayPtr<const kj::ArrayPtr<const capnp::word>> segments,
    std::span<const ExternalData> external, int fd) {
  return guarded("writing a message", [&] {
    const std::uint64_t offset = start_offset(fd);
    const MessagePieces message(segments, external, offset);
    reserve_space(fd, offset, message.size());
    take(write_gathered(fd, message.pieces()));
    return message.size();
  });
}

}  // namespace

std::uint64_t send_message(capnp::MessageBuilder& message, std::span<const ExternalData> external,
                           const MessageOutput& output) {
  const auto segments = message.getSegmentsForOutput();
  switch (output.kind) {
    case MessageOutput::Buffer: {
      const MessagePieces pieces(segments, external, std::nullopt);
      append(pieces, *output.buffer);
      return pieces.size();
    }
    case MessageOutput::Sink: {
      const MessagePieces pieces(segments, external, 0);
      take(send(pieces, *output.sink));
      return pieces.size();
    }
    case MessageOutput::Descriptor:
      return take(write_to_descriptor(segments, external, output.fd));
    case MessageOutput::File: {
      std::uint64_t size = 0;
      take(write_output_file(
          *output.path,
          [&](int fd) -> Result<void> {
            auto written = write_to_descriptor(segments, external, fd);
            if (!written) return std::move(written).error();
            size = *written;
            return {};
          },
          *output.file_options));
      return size;
    }
  }
  return 0;
}

}  // namespace vyr_package::detail
