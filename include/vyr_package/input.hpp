#pragma once

// Getting a file's bytes, the one way every front-end does it: mapped read-only where the system
// allows, so that only the pages a caller looks at are read, or copied into memory.
//
// A mapped file that another process shortens while it is mapped makes this process fault
// (SIGBUS) when it touches a page past the new end; every reader of mapped files shares this.
// `copy` reads a mapped file's bytes without that risk, and `check_length` tells whether reading
// them in place is still safe. `ReadMode::Copy` reads the file into memory instead, for files
// that may change meanwhile.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <vector>

#include "vyr_package/export.hpp"
#include "vyr_package/result.hpp"

namespace vyr_package {

enum class ReadMode : std::uint8_t {
  Map,   // map a regular file; read anything else (a pipe, a device, an empty file)
  Copy,  // read every file into memory
};

// What a message holds, told apart by its root and by whether its reader accepts it.
enum class MessageKind : std::uint8_t { ApplicationPackage, ProfileReport, Unknown };

// Where reading stops, for bytes read into memory rather than mapped (a pipe, a device, standard
// input, or any file with ReadMode::Copy): the bytes after it are never read, so that an endless
// stream costs only what its reader can use. A mapped file is mapped whole, which reads nothing.
struct VYR_PACKAGE_API ReadStop {
  // The most bytes read: all that the caller needs (a run output's outputs), or one byte more than
  // it accepts, so that its reader sees there is more and refuses it.
  std::uint64_t max_bytes = UINT64_MAX;
  // Reading also stops just after the first byte for which this is true: a byte the caller's reader
  // refuses wherever it lies, so that a stream of them costs one read.
  bool (*after_byte)(std::uint8_t byte) = nullptr;
};

// A file's bytes, mapped or in memory. Movable: the bytes stay where they are when it moves.
class VYR_PACKAGE_API InputFile {
 public:
  // The whole file. "-" is standard input. A file that is not regular (a pipe, a device) is read
  // to its end, and refused once it holds more bytes than this machine has memory, so that an
  // endless device cannot take the process down. Failures are Io errors naming the path.
  static Result<InputFile> open(const std::filesystem::path& path, ReadMode mode = ReadMode::Map);
  // The same, reading no further than `stop` says; a stream that stops before the machine's memory
  // is full is no error, and what was read is what the file holds for its reader.
  static Result<InputFile> open(const std::filesystem::path& path, ReadMode mode,
                                const ReadStop& stop);

  // One message's bytes and whatever follows it: a regular file whole, as `open`; from a pipe or a
  // device, exactly the message its segment table frames, so that reading stops where the message
  // ends (the bytes after it are not read). A table claiming more than this machine's memory is
  // refused before anything is read for it.
  static Result<InputFile> open_message(const std::filesystem::path& path,
                                        ReadMode mode = ReadMode::Map);

  InputFile(InputFile&& other) noexcept;
  InputFile& operator=(InputFile&& other) noexcept;
  InputFile(const InputFile&) = delete;
  InputFile& operator=(const InputFile&) = delete;
  ~InputFile();

  // Word-aligned: a mapping starts on a page, a read buffer comes from the allocator.
  std::span<const std::uint8_t> bytes() const;
  bool mapped() const { return mapping_ != nullptr; }
  // The path as given ("-" for standard input), for messages.
  const std::filesystem::path& path() const { return path_; }

  // Copies `from`, a range of bytes(), into `to`, which must be as long. A mapped file's bytes are
  // read through its descriptor rather than the mapping, so that a file shortened meanwhile is an
  // Io error "<path>: changed while being read" where touching the mapping would fault; for a
  // file held in memory, a plain copy.
  Result<void> copy(std::span<const std::uint8_t> from, std::span<std::uint8_t> to) const;
  // For a mapped file, the same error when the file no longer holds every mapped byte, so that
  // code reading the mapping in place can stop before it faults; success otherwise. A check, not
  // a guard: the file may shrink right after it.
  Result<void> check_length() const;

 private:
  InputFile() = default;
  static Result<InputFile> open_as(const std::filesystem::path& path, ReadMode mode,
                                   bool one_message, const ReadStop& stop);
  void unmap() noexcept;
  PackageError changed() const;

  std::filesystem::path path_;
  void* mapping_ = nullptr;
  std::size_t mapped_size_ = 0;
  int descriptor_ = -1;             // the mapped file's own, kept for `copy` and `check_length`
  std::vector<std::uint8_t> read_;  // the file's bytes when it was not mapped
};

// Bytes taken by the message at the start of `bytes`, by its segment table: the bytes after it are
// a second message or garbage. An error when the table is cut short or claims more than `bytes`.
VYR_PACKAGE_API Result<std::size_t> message_size(std::span<const std::uint8_t> bytes);

// Which of the library's messages `bytes` starts with. A package of another version is Unknown,
// not a report, though the report reader might accept its bytes: only a root with a report's
// shape counts as one.
VYR_PACKAGE_API MessageKind message_kind(std::span<const std::uint8_t> bytes);

}  // namespace vyr_package
