// What only views do: open files, borrow bytes in place, write images into a caller's buffer.
// Everything they share with the records is checked by every reading test (support/reading.hpp).

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "support/fixtures.hpp"
#include "support/reading.hpp"

namespace vyr_test {
namespace {

namespace fs = std::filesystem;

// Gives each test its own directory under the temp path, named by process id and test name so that
// parallel processes and tests never share files; TearDown removes it with everything inside.
class ViewFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    directory_ = fs::temp_directory_path() /
                 ("vyr_view_test_" + std::to_string(::getpid()) + "_" +
                  ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::create_directories(directory_);
  }
  void TearDown() override { fs::remove_all(directory_); }

  // The stream is a temporary, so the file is flushed and closed before its path is returned; a
  // file of the same name is replaced.
  fs::path file(const std::string& name, std::span<const std::uint8_t> bytes) const {
    const fs::path path = directory_ / name;
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()),
               static_cast<std::streamsize>(bytes.size()));
    return path;
  }

  fs::path directory_;
};

TEST_F(ViewFiles, OpenedFileReadsAsTheRecords) {
  const auto view = PackageView::open(file("package.vpkg", written(reference_package())));
  ASSERT_TRUE(succeeds(view));
  EXPECT_EQ(*view->to_application(), reference_package());
  EXPECT_EQ(view->compiler_version(), "0.1.0");
  ASSERT_EQ(view->tiles().size(), 1u);
  // Segment data is borrowed from the view, so it is copied into a vector to compare by value.
  const std::vector<std::uint8_t> data(view->tiles()[0].segments[0].data.begin(),
                                       view->tiles()[0].segments[0].data.end());
  EXPECT_EQ(data, (std::vector<std::uint8_t>{1, 2, 3, 4}));
}

TEST_F(ViewFiles, FilesThatCannotBeReadAreIoErrorsNamingThePath) {
  const fs::path missing = directory_ / "missing.vpkg";
  const fs::path unreadable = file("unreadable.vpkg", written(minimal_package()));
  // With no permissions an ordinary user cannot read the file, but root can, so that path is
  // skipped when running as root.
  fs::permissions(unreadable, fs::perms::none);
  const bool root = ::geteuid() == 0;  // root reads every file
  for (const fs::path& path : {missing, directory_, unreadable}) {
    if (root && path == unreadable) continue;
    const auto view = PackageView::open(path);
    ASSERT_TRUE(fails_as(view, ErrorKind::Io)) << path;
    // rfind from position 0 matches only at the start, so this checks that the message begins with
    // the path and a colon.
    EXPECT_EQ(view.error().message().rfind(path.string() + ": ", 0), 0u) << view.error();
  }
}

TEST_F(ViewFiles, AnEmptyFileIsReadAndRefusedAsTheRecordsRefuseNoBytes) {
  const auto view = PackageView::open(file("empty.vpkg", {}));
  // outcome reduces both results to Result<void>, so their errors compare directly.
  EXPECT_EQ(outcome(view).error(), outcome(Application::read({})).error());
}

TEST_F(ViewFiles, APipeIsReadInsteadOfMapped) {
  const fs::path fifo = directory_ / "package.fifo";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  const auto bytes = written(reference_package());
  // Opening a FIFO for writing blocks until a reader opens it, so the child writes while open
  // below reads; _exit skips the test framework's exit handlers in the child.
  const pid_t writer = ::fork();
  if (writer == 0) {
    std::ofstream(fifo, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()),
               static_cast<std::streamsize>(bytes.size()));
    _exit(0);
  }
  const auto view = PackageView::open(fifo);
  ASSERT_TRUE(succeeds(view));
  EXPECT_EQ(*view->to_application(), reference_package());
}

// A file shortened under its mapping (another process overwriting it in place) would fault on
// the first touch of a lost page; every call that copies or walks the file fails cleanly instead.
TEST_F(ViewFiles, CallsOnAFileShortenedWhileMappedFailInsteadOfFaulting) {
  Application package = reference_package();
  Segment& segment = package.tiles[0].segments[0];
  segment.memory_size = 0x10000;
  segment.data.assign(segment.memory_size, 7);  // large enough to lie in pages of its own
  package.weights.push_back(Binding{.name = "w",
                                    .dtype = "u8",
                                    .shape = {16},
                                    .slices = {{.tile_address = 0x4c000, .size = 16}}});
  const fs::path path = file("package.vpkg", written(package));
  const auto view = PackageView::open(path);
  ASSERT_TRUE(succeeds(view));
  // The image is taken once on the intact file, so the failures below come from the shrink alone;
  // resizing to 0 then drops every mapped page.
  ASSERT_TRUE(succeeds(view->tile_image(0)));
  fs::resize_file(path, 0);

  const std::string changed = path.string() + ": changed while being read";
  std::vector<std::uint8_t> image(segment.memory_size);
  const std::vector<std::uint8_t> run_output(64);
  // Each call is reduced to Result<void>, and every one must fail as Io with the same message
  // naming the path.
  const Result<void> outcomes[] = {
      view->check_file(),
      outcome(view->tile_image(0)),
      view->tile_image_into(0, image),
      outcome(tensor(*view, "w")),
      outcome(view->to_application()),
      outcome(view->profile_report(run_output, 1)),
      view->copy_data(view->tiles()[0].segments[0].data, image),
  };
  for (const Result<void>& result : outcomes) {
    ASSERT_TRUE(fails_as(result, ErrorKind::Io));
    EXPECT_EQ(result.error().message(), changed);
  }
}

TEST(View, ImagesIntoABufferOfAnotherSizeAreRefused) {
  const auto bytes = written(minimal_package());
  const auto view = PackageView::read(bytes);
  ASSERT_TRUE(succeeds(view));
  std::vector<std::uint8_t> small(7), large(9);
  for (auto* buffer : {&small, &large}) {
    // The minimal tile image is 8 bytes, so both the 7-byte and the 9-byte buffer are refused,
    // with both sizes in the message.
    EXPECT_TRUE(fails_with(view->tile_image_into(0, *buffer),
                           "tile image buffer holds " + std::to_string(buffer->size()) +
                               " bytes, the image of tile 0 has 8"));
  }
  // An unknown tile is reported instead of a buffer size mismatch.
  EXPECT_TRUE(fails_with(view->tile_image_into(1, small), "unknown tile 1"));
}

TEST(View, AlignedBytesAreReadInPlaceAndSurviveAMove) {
  const auto bytes = written(minimal_package());
  auto view = PackageView::read(bytes);
  ASSERT_TRUE(succeeds(view));
  // After the move the data must still point into bytes, the caller's buffer, rather than into a
  // copy.
  const PackageView moved = std::move(*view);
  const auto data = moved.tiles()[0].segments[0].data;
  EXPECT_GE(data.data(), bytes.data());
  EXPECT_LT(data.data(), bytes.data() + bytes.size());
  // The image is the 4 data bytes followed by zeros up to the 8-byte memory size.
  EXPECT_EQ(*moved.tile_image(0), (std::vector<std::uint8_t>{1, 2, 3, 4, 0, 0, 0, 0}));
}

}  // namespace
}  // namespace vyr_test
