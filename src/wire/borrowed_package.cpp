// BorrowedPackage: the package writer over tiles whose segment data the caller lends.

#include "vyr_package/borrowed_package.hpp"

#include "core/message_format.hpp"
#include "rules/validate_stages.hpp"
#include "wire/package_writer.hpp"

namespace vyr_package {

namespace {

using detail::MessageOutput;

// The tiles are given apart; tiles in the metadata too would leave it unclear which are meant.
Result<void> check_metadata(const Application& metadata) {
  // Metadata with no tiles passes. Any other count is refused, with that count in the message,
  // because the tiles to write come only from the tiles member.
  if (metadata.tiles.empty()) return {};
  return PackageError::invalid(detail::format_message(
      "a borrowed package's metadata holds {} tiles; its tiles are given apart from it",
      metadata.tiles.size()));
}

Result<std::uint64_t> write_borrowed(const BorrowedPackage& package, const MessageOutput& output) {
  // Refuses such metadata before write_package runs. write_package then validates the metadata
  // together with the separate tiles and builds from them.
  if (auto checked = check_metadata(package.metadata); !checked) return std::move(checked).error();
  return detail::write_package(package.metadata, package.tiles, output);
}

}  // namespace

// Runs the same two checks as writing, in the same order, without building anything.
Result<void> BorrowedPackage::validate() const {
  if (auto checked = check_metadata(metadata); !checked) return checked;
  return detail::validate_package(metadata, tiles);
}

// Drops the byte count, as Application::write does.
Result<void> BorrowedPackage::write(std::vector<std::uint8_t>& output) const {
  auto written = write_borrowed(*this, {.kind = MessageOutput::Buffer, .buffer = &output});
  if (!written) return std::move(written).error();
  return {};
}

Result<std::uint64_t> BorrowedPackage::write_file(const std::filesystem::path& path,
                                                  const OutputFileOptions& options) const {
  return write_borrowed(*this,
                        {.kind = MessageOutput::File, .path = &path, .file_options = &options});
}

Result<std::uint64_t> BorrowedPackage::write_to_descriptor(int fd) const {
  return write_borrowed(*this, {.kind = MessageOutput::Descriptor, .fd = fd});
}

Result<std::uint64_t> BorrowedPackage::write_to_sink(const ByteSink& sink) const {
  return write_borrowed(*this, {.kind = MessageOutput::Sink, .sink = &sink});
}

}  // namespace vyr_package
