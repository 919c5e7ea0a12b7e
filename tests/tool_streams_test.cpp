// The tool on inputs that would cost it without bound: endless streams, which it reads only as far
// as it can use them, and tensors, which it writes as it gathers them.

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <thread>

#include "support/fixtures.hpp"
#include "support/sanitizers.hpp"

namespace vyr_test {
namespace {

namespace fs = std::filesystem;

std::string slurp(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

struct Finished {
  int code = -1;
  std::string err;
  std::uint64_t taken = 0;  // bytes the tool's standard input accepted
  long max_rss_kib = 0;
};

class ToolStreams : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    std::signal(SIGPIPE, SIG_IGN);  // the writer learns from EPIPE that the tool stopped reading
    dir_ = fs::temp_directory_path() / ("vyr-tool-streams-" + std::to_string(::getpid()));
    fs::create_directories(dir_);
  }
  static void TearDownTestSuite() { fs::remove_all(dir_); }
  static std::string path(const std::string& name) { return (dir_ / name).string(); }

  // Runs the tool with `args`, its standard input a pipe that receives `prefix`, then `fill` bytes
  // until `cap` bytes in all or until the tool stops reading.
  static Finished run(std::vector<std::string> args, const std::string& prefix = "", char fill = 0,
                      std::uint64_t cap = 0) {
    int ends[2];
    EXPECT_EQ(::pipe(ends), 0);
    ::fcntl(ends[1], F_SETPIPE_SZ, 4096);  // what the pipe holds beside what was read
    const pid_t child = ::fork();
    if (child == 0) {
      ::dup2(ends[0], STDIN_FILENO);
      ::close(ends[0]);
      ::close(ends[1]);
      const int err = ::open(path("stderr").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
      const int out = ::open("/dev/null", O_WRONLY);
      ::dup2(err, STDERR_FILENO);
      ::dup2(out, STDOUT_FILENO);
      args.insert(args.begin(), VYR_TOOL_PATH);
      std::vector<char*> argv;
      for (std::string& arg : args) argv.push_back(arg.data());
      argv.push_back(nullptr);
      ::execv(VYR_TOOL_PATH, argv.data());
      _exit(127);
    }
    ::close(ends[0]);
    Finished finished;
    std::thread writer([&] {
      std::string chunk = prefix;
      std::uint64_t offered = 0;
      while (offered < std::max<std::uint64_t>(cap, prefix.size())) {
        if (chunk.empty()) chunk.assign(std::min<std::uint64_t>(cap - offered, 1 << 16), fill);
        const ssize_t put = ::write(ends[1], chunk.data(), chunk.size());
        if (put <= 0) break;
        finished.taken += static_cast<std::uint64_t>(put);
        offered += static_cast<std::uint64_t>(put);
        chunk.erase(0, static_cast<std::size_t>(put));
      }
      ::close(ends[1]);
    });
    int status = 0;
    struct rusage usage {};
    ::wait4(child, &status, 0, &usage);
    writer.join();
    finished.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    finished.err = slurp(path("stderr"));
    finished.max_rss_kib = usage.ru_maxrss;
    return finished;
  }

  static void write_package(const std::string& name, const Application& app) {
    ASSERT_TRUE(succeeds(app.write_file(path(name))));
  }

  static inline fs::path dir_;
};

constexpr std::uint64_t kSlack = std::uint64_t{1} << 20;  // a read's chunk and the pipe's bytes

// A package with one tile whose whole window is zeros, and one binding of `windows` slices each
// reading all of it, one after another in the byte image.
Application repeated_window(std::size_t windows, bool output) {
  Application app;
  app.tiles = {{.physical_tile = 0,
                .segments = {{.address = kTileMemoryBase, .memory_size = kTileMemorySize}}}};
  Binding binding{.name = "big",
                  .dtype = "u8",
                  .shape = {static_cast<std::uint32_t>(windows), kTileMemorySize}};
  for (std::size_t i = 0; i < windows; ++i)
    binding.slices.push_back({.tile_address = kTileMemoryBase,
                              .file_offset = i * kTileMemorySize,
                              .size = kTileMemorySize});
  (output ? app.outputs : app.weights) = {binding};
  return app;
}

// A JSON text followed by an endless stream of NUL bytes is refused at the first of them, having
// read the text and no more than a read's chunk after it, at any size of text.
TEST_F(ToolStreams, FromJsonStopsAtTheFirstByteNoTextHolds) {
  const std::string json = slurp(std::string(VYR_EXAMPLES_DIR) + "/package.json");
  for (const std::size_t padding : {std::size_t{0}, std::size_t{1} << 20, std::size_t{8} << 20}) {
    const std::string text = json + std::string(padding, ' ');
    const Finished finished =
        run({"from-json", "-", "-o", path("from-stream.vpkg")}, text, '\0', 64 * text.size());
    EXPECT_EQ(finished.code, 1) << padding;
    EXPECT_NE(finished.err.find("a NUL byte, which no JSON text holds"), std::string::npos)
        << finished.err;
    EXPECT_LE(finished.taken, text.size() + kSlack) << padding;
    EXPECT_FALSE(fs::exists(path("from-stream.vpkg")));
  }
}

TEST_F(ToolStreams, FromJsonRefusesATextBeyondTheBound) {
  const std::string big = path("big.json");
  std::ofstream(big) << "{}";
  fs::resize_file(big, (std::uint64_t{4} << 30) + 1);  // sparse: no disk, and mapped, no memory
  const Finished finished = run({"from-json", big, "-o", path("big.vpkg")});
  EXPECT_EQ(finished.code, 1);
  EXPECT_EQ(finished.err, "vyr-package: " + big +
                              ": the text is longer than 4294967296 bytes (4 GiB), the largest "
                              "JSON form read\n");
  fs::remove(big);
}

// A run output is read only as far as the package's outputs reach, however long the stream: the
// output comes out whole, and the bytes taken follow the outputs' size, not the stream's.
TEST_F(ToolStreams, RunOutputsAreReadOnlyAsFarAsTheOutputsReach) {
  for (const std::size_t windows : {2, 16}) {
    const std::uint64_t run_size = windows * std::uint64_t{kTileMemorySize};
    write_package("outputs.vpkg", repeated_window(windows, true));
    const Finished output =
        run({"output", path("outputs.vpkg"), "-", "--name", "big", "-o", path("big.bin")}, "",
            '\x5a', 64 * run_size);
    EXPECT_EQ(output.code, 0) << output.err;
    EXPECT_EQ(slurp(path("big.bin")), std::string(run_size, '\x5a'));
    EXPECT_LE(output.taken, run_size + kSlack) << windows;
  }
  const std::string example = std::string(VYR_EXAMPLES_DIR) + "/";
  const Finished made = run({"from-json", example + "package.json", "-o", path("example.vpkg")});
  ASSERT_EQ(made.code, 0) << made.err;
  const std::string run_output = slurp(example + "run-output.bin");
  const Finished profiled = run(
      {"profile", path("example.vpkg"), "-", "--clock-hz", "1000", "-o", path("example.report")},
      run_output, '\0', std::uint64_t{64} << 20);
  EXPECT_EQ(profiled.code, 0) << profiled.err;
  EXPECT_LE(profiled.taken, run_output.size() + kSlack);
}

// A small package whose weight reads the same tile memory a thousand times is refused with the
// figures; a large legitimate one is written as it is gathered, in memory that does not follow
// its size.
TEST_F(ToolStreams, TensorsAreBoundedAndStreamed) {
  write_package("repeated.vpkg", repeated_window(1'000, false));
  EXPECT_LT(fs::file_size(path("repeated.vpkg")), 32'000u);
  const Finished refused =
      run({"tensor", path("repeated.vpkg"), "--name", "big", "-o", path("repeated.bin")});
  EXPECT_EQ(refused.code, 1);
  EXPECT_EQ(refused.err, "vyr-package: " + path("repeated.vpkg") +
                             ": binding big: its slices read 638976000 bytes from 638976 distinct "
                             "bytes of tile memory, more than 16 times as many plus 638976\n");
  EXPECT_FALSE(fs::exists(path("repeated.bin")));

  if (address_sanitized()) GTEST_SKIP() << "the sanitizers' shadow memory hides the tool's own";
  long rss_kib[2] = {};
  const std::size_t windows[2] = {2, 16};
  for (int i = 0; i < 2; ++i) {
    write_package("legit.vpkg", repeated_window(windows[i], false));
    for (const char* format : {"raw", "npy"}) {
      const Finished written = run(
          {"tensor", path("legit.vpkg"), "--name", "big", "--format", format, "-o", "/dev/null"});
      EXPECT_EQ(written.code, 0) << written.err;
      rss_kib[i] = std::max(rss_kib[i], written.max_rss_kib);
    }
  }
  // 14 more windows (8.9 MB) of tensor cost less than one window of memory.
  EXPECT_LT((rss_kib[1] - rss_kib[0]) * 1024, kTileMemorySize) << rss_kib[0] << " " << rss_kib[1];
}

}  // namespace
}  // namespace vyr_test
