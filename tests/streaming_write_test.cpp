// Writing packages and reports to files, descriptors and sinks: the bytes of write() but for the
// zero words that page-align large data, all or nothing, and without holding the message whole.

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>

#include "support/fixtures.hpp"
#include "support/reading.hpp"
#include "support/sanitizers.hpp"

namespace vyr_test {
namespace {

namespace fs = std::filesystem;

// Page size that large segment data must start on, counted from the file's start.
constexpr std::size_t kPage = 4096;
// Data of at least this many bytes is expected to be page-aligned in the file. Smaller data is not
// checked for alignment.
constexpr std::size_t kAlignedData = 64 * 1024;

// Fills a buffer whose bytes follow a fixed rule, with a different seed for each segment so that a
// misplaced segment shows up. For example, seed 1 gives 1 at i = 0 and 8 at i = 1; at i = 251 the
// i / 251 term adds one, giving (1 + 1757 + 1) mod 256 = 223.
std::vector<std::uint8_t> pattern(std::size_t size, std::uint8_t seed) {
  std::vector<std::uint8_t> bytes(size);
  for (std::size_t i = 0; i < size; ++i)
    bytes[i] = static_cast<std::uint8_t>(seed + i * 7 + i / 251);
  return bytes;
}

// Places data `offset` bytes above the tile window's base. `memory` may exceed the data's length,
// which leaves a tail the loader fills with zeros.
Segment segment_at(std::uint32_t offset, std::vector<std::uint8_t> data, std::uint32_t memory) {
  return Segment{
      .address = kTileMemoryBase + offset, .memory_size = memory, .data = std::move(data)};
}

// Large data of whole words and of an odd length, data just over the first segment's size (in
// place but too small to align), and small data copied into the message.
Application large_package() {
  Application app = reference_package();
  // 100 KiB is 12800 whole words and is above kAlignedData, so this segment must be page-aligned.
  app.tiles[0].segments = {segment_at(0, pattern(100 * 1024, 1), 100 * 1024)};
  // 64 KiB + 3 bytes does not end on a word, so alignment and padding must cope with a partial
  // last word.
  app.tiles.push_back(
      TileImage{.physical_tile = 1,
                .segments = {segment_at(0, pattern(kAlignedData + 3, 2), kAlignedData + 3)}});
  // Tile 2 has two segments, 9000 bytes at the base and 16 bytes at 0x4000 inside 32 bytes of
  // memory. That leaves a gap between the segments and a zero-filled tail.
  app.tiles.push_back(TileImage{
      .physical_tile = 2,
      .segments = {segment_at(0, pattern(9000, 3), 9000), segment_at(0x4000, pattern(16, 4), 32)}});
  return app;
}

// Reads the whole file as raw bytes.
std::string slurp(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

std::vector<std::uint8_t> bytes_of(const fs::path& file) {
  const std::string text = slurp(file);
  return {text.begin(), text.end()};
}

// Reads a little-endian 32-bit word. The top byte is widened to uint32 before the 24-bit shift, so
// a byte of 0x80 or more cannot land in int's sign bit.
std::uint32_t le32(std::span<const std::uint8_t> bytes, std::size_t at) {
  return bytes[at] | bytes[at + 1] << 8 | bytes[at + 2] << 16 | std::uint32_t{bytes[at + 3]} << 24;
}

// Whether `padded` is `compact` with zero words added at the ends of some segments, and nothing
// else changed.
::testing::AssertionResult same_but_padding(std::span<const std::uint8_t> padded,
                                            std::span<const std::uint8_t> compact) {
  // Cap'n Proto's stream framing starts with the segment count minus one.
  const std::uint32_t count = le32(compact, 0) + 1;
  if (le32(padded, 0) + 1 != count) return ::testing::AssertionFailure() << "segment counts differ";
  // The segment table is the count word plus one size word per segment, rounded up to whole 8-byte
  // words. With 1 segment it is 8 bytes; with 2 segments it is 12, rounded to 16.
  const std::size_t table = (4 + 4 * count + 7) / 8 * 8;
  // Compares only the table's trailing pad bytes, from the end of the size words to the end of the
  // table. The size words themselves are allowed to differ.
  if (!std::equal(padded.begin() + 4 * (count + 1), padded.begin() + table,
                  compact.begin() + 4 * (count + 1))) {
    return ::testing::AssertionFailure() << "table padding differs";
  }
  std::size_t at_padded = table, at_compact = table;
  for (std::uint32_t i = 0; i < count; ++i) {
    // Segment sizes are counted in 8-byte words and start right after the count word.
    const std::size_t words = le32(compact, 4 + 4 * i), padded_words = le32(padded, 4 + 4 * i);
    if (padded_words < words) return ::testing::AssertionFailure() << "segment " << i << " shrank";
    // The compact segment must appear unchanged at the start of its padded counterpart. Only words
    // after it may be new.
    if (!std::equal(compact.begin() + at_compact, compact.begin() + at_compact + words * 8,
                    padded.begin() + at_padded)) {
      return ::testing::AssertionFailure() << "segment " << i << " differs";
    }
    // The words the padded form adds at the end of this segment.
    const auto tail = padded.subspan(at_padded + words * 8, (padded_words - words) * 8);
    if (std::any_of(tail.begin(), tail.end(), [](std::uint8_t byte) { return byte != 0; }))
      return ::testing::AssertionFailure() << "segment " << i << " is padded with non-zero bytes";
    at_compact += words * 8;
    at_padded += padded_words * 8;
  }
  // Both messages must be used up exactly, so trailing bytes in either one fail.
  if (at_padded != padded.size() || at_compact != compact.size())
    return ::testing::AssertionFailure() << "bytes after the message";
  return ::testing::AssertionSuccess();
}

// Each test gets its own folder, named by process id, so parallel test processes do not share
// files. SetUp empties the folder first so leftovers from an earlier run cannot affect entries().
class StreamingWrite : public testing::Test {
 protected:
  void SetUp() override {
    folder_ = fs::temp_directory_path() / ("vyr_streaming_" + std::to_string(::getpid()));
    fs::remove_all(folder_);
    fs::create_directories(folder_);
  }
  void TearDown() override { fs::remove_all(folder_); }

  fs::path path(const std::string& name) const { return folder_ / name; }
  // Counts what is left in the folder, so tests can show that failed writes left no temporary
  // files behind.
  std::size_t entries() const {
    return static_cast<std::size_t>(std::distance(fs::directory_iterator(folder_), {}));
  }

  // The bytes of writing through a descriptor opened on `file`, `prefix` bytes into it.
  template <class Write>
  std::vector<std::uint8_t> through_descriptor(const fs::path& file, std::size_t prefix,
                                               Write write) {
    // Truncates any earlier contents, so the file holds only the prefix and what `write` adds.
    const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    EXPECT_GE(fd, 0);
    // Writes `prefix` filler bytes, so the message starts at that offset within the file.
    EXPECT_EQ(::write(fd, std::string(prefix, 'p').data(), prefix), static_cast<ssize_t>(prefix));
    const auto written = write(fd);
    ::close(fd);
    EXPECT_TRUE(written.has_value()) << written.error();
    // The returned bytes include the filler prefix.
    return bytes_of(file);
  }

  fs::path folder_;
};

TEST_F(StreamingWrite, EveryPathWritesTheBytesOfWriteAndReadsBackEqual) {
  const Application app = large_package();
  // The in-memory write is the compact reference. Every other path must match it apart from
  // padding words.
  std::vector<std::uint8_t> compact;
  ASSERT_TRUE(app.write(compact).has_value());
  ASSERT_TRUE(app.write_file(path("view-source.vpkg")).has_value());
  const auto view = PackageView::open(path("view-source.vpkg"));
  ASSERT_TRUE(view.has_value()) << view.error();
  // Pairs the mapped view's metadata with its tile views, so the borrowed writes read their data
  // straight from the mapped file.
  const BorrowedPackage borrowed{view->metadata(), view->tiles()};

  // Each entry names one write path and yields the bytes it produced. The loop below checks every
  // entry the same way.
  const struct {
    std::string name;
    std::function<std::vector<std::uint8_t>()> bytes;
  } paths[] = {
      {"Application::write_file",
       [&] {
         EXPECT_TRUE(app.write_file(path("a.vpkg")).has_value());
         return bytes_of(path("a.vpkg"));
       }},
      {"Application::write_to_descriptor",
       [&] {
         return through_descriptor(path("fd.vpkg"), 0,
                                   [&](int fd) { return app.write_to_descriptor(fd); });
       }},
      {"Application::write_to_sink",
       [&] {
         std::vector<std::uint8_t> sunk;
         // The sink appends the pieces in the order they arrive. Returning an empty result tells
         // the writer to continue.
         EXPECT_TRUE(app.write_to_sink([&](std::span<const std::uint8_t> piece) -> Result<void> {
                          sunk.insert(sunk.end(), piece.begin(), piece.end());
                          return {};
                        })
                         .has_value());
         return sunk;
       }},
      {"BorrowedPackage::write of a view",
       [&] {
         std::vector<std::uint8_t> out;
         EXPECT_TRUE(borrowed.write(out).has_value());
         return out;
       }},
      {"BorrowedPackage::write_file of a view",
       [&] {
         EXPECT_TRUE(borrowed.write_file(path("b.vpkg")).has_value());
         return bytes_of(path("b.vpkg"));
       }},
  };
  for (const auto& [name, bytes] : paths) {
    SCOPED_TRACE(name);
    const std::vector<std::uint8_t> written = bytes();
    // Padding may differ from the compact form, but reading the bytes back must still give the
    // original package.
    EXPECT_TRUE(same_but_padding(written, compact));
    const auto read = read_package(written);
    ASSERT_TRUE(read.has_value()) << read.error();
    EXPECT_EQ(*read, app);
  }
  // The compact form of a view written back is the compact form of its records.
  std::vector<std::uint8_t> rewritten;
  ASSERT_TRUE(borrowed.write(rewritten).has_value());
  EXPECT_EQ(rewritten, compact);
}

// A loader may hand large data to a device straight from the mapped file. Alignment counts from
// the file's start, wherever in it the message begins (at a whole word: messages are whole words).
TEST_F(StreamingWrite, LargeDataStartsOnAPageOfTheFile) {
  const Application app = large_package();
  // 24 and 4104 (4096 + 8) are whole words but not page multiples. This tests that alignment is
  // measured from the file's start, not the message's.
  for (const std::size_t prefix : {std::size_t{0}, std::size_t{24}, std::size_t{4104}}) {
    SCOPED_TRACE("message at offset " + std::to_string(prefix));
    const auto file = through_descriptor(path("aligned.vpkg"), prefix,
                                         [&](int fd) { return app.write_to_descriptor(fd); });
    // Parses only the message, skipping the filler prefix. `file_offset` is therefore relative to
    // the message's start.
    const auto view = PackageView::read(std::span(file).subspan(prefix));
    ASSERT_TRUE(view.has_value()) << view.error();
    std::size_t aligned = 0;
    for (const TileView& tile : view->tiles()) {
      for (const SegmentView& segment : tile.segments) {
        if (segment.data.empty()) continue;
        // Converts the message-relative offset to a file offset by adding the prefix.
        const std::size_t offset = prefix + segment.file_offset;
        // Confirms that `file_offset` really points at the segment's bytes in the file.
        EXPECT_TRUE(std::equal(segment.data.begin(), segment.data.end(), file.begin() + offset));
        if (segment.data.size() < kAlignedData) continue;
        EXPECT_EQ(offset % kPage, 0u) << "tile " << tile.physical_tile;
        ++aligned;
      }
    }
    // Only tile 0's 100 KiB segment and tile 1's 64 KiB + 3 segment reach kAlignedData.
    EXPECT_EQ(aligned, 2u);
  }
  ASSERT_TRUE(app.write_file(path("mapped.vpkg")).has_value());
  const auto mapped = PackageView::open(path("mapped.vpkg"));
  ASSERT_TRUE(mapped.has_value()) << mapped.error();
  // The mapping starts on a page and the message starts at the file's start, so a page-aligned
  // file offset must also give a page-aligned address in memory.
  EXPECT_EQ(reinterpret_cast<std::uintptr_t>(mapped->tiles()[1].segments[0].data.data()) % kPage,
            0u);
}

TEST_F(StreamingWrite, PaddedFilesAreOrdinaryMessagesToCapnProtosOwnTool) {
  ASSERT_TRUE(large_package().write_file(path("decoded.vpkg")).has_value());
  // The schema directory macro is a string literal, so it joins the adjacent literals at compile
  // time. The capnp tool reads the file on stdin and writes its text form to decoded.txt.
  const std::string command = "capnp decode --short -I" VYR_SCHEMA_DIR " " VYR_SCHEMA_DIR
                              "/application.capnp Application < " +
                              path("decoded.vpkg").string() + " > " + path("decoded.txt").string();
  // A non-zero exit status means the capnp tool could not parse the padded file as a normal
  // message.
  ASSERT_EQ(std::system(command.c_str()), 0);
  EXPECT_NE(slurp(path("decoded.txt")).find("physicalTile = 2"), std::string::npos);
}

TEST_F(StreamingWrite, ReportsWriteTheBytesOfWrite) {
  const ProfileReport report = reference_report();
  std::vector<std::uint8_t> compact;
  ASSERT_TRUE(report.write(compact).has_value());
  const auto size = report.write_file(path("r.report"));
  ASSERT_TRUE(size.has_value()) << size.error();
  // write_file returns the number of bytes it wrote. Reports have no large data, so that must
  // equal the compact size and the bytes must match exactly.
  EXPECT_EQ(*size, compact.size());
  EXPECT_EQ(bytes_of(path("r.report")), compact);
  const auto sunk = through_descriptor(path("fd.report"), 0,
                                       [&](int fd) { return report.write_to_descriptor(fd); });
  EXPECT_EQ(sunk, compact);
}

TEST_F(StreamingWrite, TileImagesAreSpansWhereOneSegmentIsTheWholeImage) {
  ASSERT_TRUE(large_package().write_file(path("spans.vpkg")).has_value());
  const auto view = PackageView::open(path("spans.vpkg"));
  ASSERT_TRUE(view.has_value()) << view.error();
  // Tiles 0 and 1 each have one segment covering the whole image, so their spans should borrow
  // that segment's bytes from the mapped file.
  for (const std::uint32_t tile : {0u, 1u, 2u}) {
    SCOPED_TRACE("tile " + std::to_string(tile));
    const auto image = view->tile_image_span(tile);
    ASSERT_TRUE(image.has_value()) << image.error();
    const auto built = view->tile_image(tile);
    ASSERT_TRUE(built.has_value());
    EXPECT_TRUE(
        std::equal(image->bytes().begin(), image->bytes().end(), built->begin(), built->end()));
    // Tile 2 has a gap and a zero-filled tail, so its image must be built.
    EXPECT_EQ(image->copied(), tile == 2);
    if (!image->copied()) {
      // Borrowing means the span's pointer is the segment data's own pointer into the mapping, not
      // a copy.
      EXPECT_EQ(image->bytes().data(), view->tiles()[tile].segments[0].data.data());
    }
  }
  EXPECT_TRUE(fails_with(view->tile_image_span(9), "unknown tile 9"));
}

// Metadata passed with tiles still inside it is rejected, because the tile views are supplied
// separately.
TEST_F(StreamingWrite, BorrowedMetadataMayNotCarryTiles) {
  const Application app = large_package();
  const std::vector<TileView> no_tiles;
  // The expected error quotes the 3 tiles of large_package.
  EXPECT_TRUE(fails_with(BorrowedPackage{app, no_tiles}.write_file(path("x.vpkg")),
                         "a borrowed package's metadata holds 3 tiles; its tiles are given apart "
                         "from it"));
  const Application metadata = [&] {
    Application copy = app;
    copy.tiles.clear();
    return copy;
  }();
  // With the tiles removed and no tile views given, the package is rejected for having no tiles.
  EXPECT_TRUE(fails_with(BorrowedPackage{metadata, no_tiles}.write_file(path("x.vpkg")),
                         "application has no tiles"));
  // Both rejected writes happen before any file or temporary file is created.
  EXPECT_EQ(entries(), 0u);
}

// Runs `work` in a child process and returns its exit code.
int in_child(const std::function<int()>& work) {
  // The child leaves through _exit with work's return value, so it skips the test framework's exit
  // handling and static destructors.
  const pid_t child = ::fork();
  if (child == 0) ::_exit(work());
  int status = 0;
  ::waitpid(child, &status, 0);
  // A child killed by a signal reports 128 plus the signal number, following the shell convention,
  // so a crash is not mistaken for a return code.
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

TEST_F(StreamingWrite, AFailedWriteLeavesTheOldFileAndNoTemporaryFile) {
  const Application app = large_package();
  std::ofstream(path("old.vpkg")) << "old";
  // Every write to /dev/full fails with ENOSPC. The error carries the errno and a message
  // beginning with the path.
  const auto full = app.write_file("/dev/full");
  ASSERT_TRUE(fails_as(full, ErrorKind::Io));
  EXPECT_EQ(full.error().io_code(), std::errc::no_space_on_device);
  EXPECT_EQ(full.error().message(), "/dev/full: No space left on device");

  // A file size limit stops the write part-way, after the first pieces went out.
  const int limited = in_child([&] {
    // Ignoring SIGXFSZ makes a write past the limit fail with EFBIG instead of killing the
    // process.
    std::signal(SIGXFSZ, SIG_IGN);
    // A 64 KiB limit is below the size of large_package's message, so the write fails after its
    // first pieces have gone out.
    const rlimit limit{.rlim_cur = 64 * 1024, .rlim_max = RLIM_INFINITY};
    ::setrlimit(RLIMIT_FSIZE, &limit);
    const auto written = app.write_file(path("old.vpkg"));
    return !written && written.error().io_code() == std::errc::file_too_large ? 0 : 1;
  });
  EXPECT_EQ(limited, 0);

  Application invalid = app;
  // Gives tile 1 the same physical tile as tile 0, so validation rejects the package.
  invalid.tiles[1].physical_tile = 0;
  EXPECT_TRUE(fails_with(invalid.write_file(path("old.vpkg")), "duplicate physical tile 0"));
  // After all three failures, the old file keeps its contents. Being the only entry in the folder
  // shows that no temporary file was left.
  EXPECT_EQ(slurp(path("old.vpkg")), "old");
  EXPECT_EQ(entries(), 1u);
}

// Returns the process's virtual memory size in bytes, or 0 if the VmSize line is missing. The
// value is in kB, and stoull skips the leading spaces and stops at " kB".
std::uint64_t virtual_memory_bytes() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.starts_with("VmSize:")) return std::stoull(line.substr(7)) * 1024;
  }
  return 0;
}

// 300 tiles whose data is one shared buffer: a 183 MiB package from 0.6 MiB of memory, written in
// a process whose address space has room for the records but not for a copy of the message.
TEST_F(StreamingWrite, APackageLargerThanTheAddressSpaceStreams) {
  const std::vector<std::uint8_t> shared = pattern(kTileMemorySize, 9);
  // All 300 tiles use the same data view, so memory holds one copy of the data while the message
  // contains 300.
  std::vector<TileView> tiles(300);
  for (std::uint32_t i = 0; i < tiles.size(); ++i) {
    tiles[i].physical_tile = i;
    tiles[i].segments = {
        SegmentView{.address = kTileMemoryBase, .memory_size = kTileMemorySize, .data = shared}};
  }
  const Application metadata;
  const BorrowedPackage package{metadata, tiles};
  const std::uint64_t package_bytes = std::uint64_t{300} * kTileMemorySize;
  constexpr std::uint64_t kHeadroom = 64 << 20;
  // Ensures the package is more than twice the headroom, so a full copy of the message could not
  // fit in the limited address space.
  ASSERT_GT(package_bytes, 2 * kHeadroom);
  const auto limited = [&](const std::function<int()>& work) {
    return in_child([&] {
      // The limit is taken inside the child after the fork, so it counts the mappings the child
      // already has, plus 64 MiB to spare.
      const rlimit limit{.rlim_cur = virtual_memory_bytes() + kHeadroom, .rlim_max = RLIM_INFINITY};
      ::setrlimit(RLIMIT_AS, &limit);
      return work();
    });
  };
  EXPECT_EQ(limited([&] {
              const auto written = package.write_file("/dev/null");
              // Streaming to /dev/null must finish. The count it returns covers the message's
              // framing as well as the data, so it exceeds the data size.
              return written && *written > package_bytes ? 0 : 1;
            }),
            0);
  // A whole message in memory cannot fit; that is an error, not a crash. The sanitizer's
  // allocator aborts instead of failing an allocation, so only plain builds can show it.
  if (address_sanitized()) return;
  EXPECT_EQ(limited([&] {
              std::vector<std::uint8_t> whole;
              // Writing into a vector needs the whole message in memory, which the address-space
              // limit makes impossible.
              const auto written = package.write(whole);
              // The failure must be reported as a Cap'n Proto OVERLOADED error, not a crash or an
              // Io error.
              return !written && written.error().kind() == ErrorKind::Capnp &&
                             written.error().capnp_kind() == "OVERLOADED"
                         ? 0
                         : 1;
            }),
            0);
}

}  // namespace
}  // namespace vyr_test
