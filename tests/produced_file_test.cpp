// Writing produced text to a file: it arrives whole, in pieces of any size, and a producer that
// fails part-way leaves the file and the folder as they were.

#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>

#include "files.hpp"

namespace {

namespace fs = std::filesystem;

class ProducedFile : public testing::Test {
 protected:
  void SetUp() override {
    folder_ = fs::temp_directory_path() / ("vyr_produced_" + std::to_string(::getpid()));
    fs::remove_all(folder_);
    fs::create_directories(folder_);
  }
  void TearDown() override { fs::remove_all(folder_); }

  std::string path(const std::string& name) const { return (folder_ / name).string(); }
  static std::string slurp(const std::string& file) {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
  }
  std::size_t entries() const {
    return static_cast<std::size_t>(std::distance(fs::directory_iterator(folder_), {}));
  }

  fs::path folder_;
};

TEST_F(ProducedFile, PiecesOfEverySizeArriveInOrder) {
  std::string expected;
  vyr_tool::write_file(path("out.txt"), [&](std::ostream& stream) {
    // Single characters, pieces that fill the stream's buffer partly and pieces larger than it.
    for (std::size_t size : {1, 7, 70000, 1, 65536, 3, 200000}) {
      const std::string piece(size, static_cast<char>('a' + expected.size() % 26));
      stream << piece;
      expected += piece;
    }
  });
  EXPECT_EQ(slurp(path("out.txt")), expected);
  EXPECT_EQ(entries(), 1u);
}

TEST_F(ProducedFile, AFailingProducerChangesNothing) {
  for (const bool linked : {false, true}) {
    SCOPED_TRACE(linked ? "a file with two names" : "a file with one name");
    fs::remove_all(folder_);
    fs::create_directories(folder_);
    std::ofstream(path("old.txt")) << "old";
    if (linked) fs::create_hard_link(path("old.txt"), path("other-name.txt"));
    const auto failing = [](std::ostream& stream) {
      stream << std::string(100000, 'x');
      throw std::runtime_error("the producer failed");
    };
    EXPECT_THROW(vyr_tool::write_file(path("old.txt"), failing), std::runtime_error);
    EXPECT_EQ(slurp(path("old.txt")), "old");
    EXPECT_EQ(entries(), linked ? 2u : 1u);  // no temporary file left behind
  }
}

}  // namespace
