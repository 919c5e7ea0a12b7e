// What the tool leaves when it is stopped: a file shrinking under its mapping ends it with a
// message and its failure code, and no signal leaves a temporary file behind. Each case runs in a
// child process, which the signal ends.

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

#include "inputs.hpp"
#include "signal_guard.hpp"

namespace {

namespace fs = std::filesystem;

struct Child {
  int status = 0;
  std::string err;
};

// Runs `body` in a child whose stderr goes to a file.
Child in_child(const fs::path& dir, const std::function<void()>& body) {
  const fs::path err = dir / "stderr";
  const pid_t pid = ::fork();
  if (pid == 0) {
    if (!std::freopen(err.c_str(), "w", stderr)) ::_exit(100);
    vyr_tool::install_signal_guards();
    body();
    ::_exit(99);  // the body was meant to end the process
  }
  Child child;
  ::waitpid(pid, &child.status, 0);
  std::ifstream in(err);
  child.err.assign(std::istreambuf_iterator<char>(in), {});
  return child;
}

class SignalGuard : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() / ("vyr-signal-test-" + std::to_string(::getpid()));
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }
  fs::path dir_;
};

TEST_F(SignalGuard, AMappedInputShortenedMeanwhileIsNamedAndTemporaryFilesGo) {
  const fs::path input = dir_ / "input.bin", temporary = dir_ / ".temporary";
  std::ofstream(input, std::ios::binary) << std::string(3 * 4096, 'x');
  std::ofstream(temporary) << "half written";
  for (const int code : {1, 2}) {
    const Child child = in_child(dir_, [&] {
      vyr_tool::set_fault_exit_code(code);
      const vyr_tool::TemporaryFileGuard guard(temporary.string());
      const vyr_tool::Input opened =
          vyr_tool::open_input(input.string(), vyr_package::ReadMode::Map);
      fs::resize_file(input, 0);
      volatile std::uint8_t touched = opened.file.bytes()[2 * 4096];
      (void)touched;
    });
    ASSERT_TRUE(WIFEXITED(child.status)) << "ended by signal " << WTERMSIG(child.status);
    EXPECT_EQ(WEXITSTATUS(child.status), code);
    EXPECT_EQ(child.err, "vyr-package: " + input.string() + ": changed while being read\n");
    EXPECT_FALSE(fs::exists(temporary));
    std::ofstream(input, std::ios::binary) << std::string(3 * 4096, 'x');
    std::ofstream(temporary) << "half written";
  }
}

TEST_F(SignalGuard, TerminationSignalsRemoveTemporaryFilesAndStillEndTheProcess) {
  const fs::path temporary = dir_ / ".temporary", kept = dir_ / "kept";
  std::ofstream(kept) << "no guard";
  for (const int signal_number : {SIGINT, SIGTERM, SIGHUP}) {
    std::ofstream(temporary) << "half written";
    const Child child = in_child(dir_, [&] {
      const vyr_tool::TemporaryFileGuard guard(temporary.string());
      ::raise(signal_number);
    });
    ASSERT_TRUE(WIFSIGNALED(child.status));
    EXPECT_EQ(WTERMSIG(child.status), signal_number);
    EXPECT_FALSE(fs::exists(temporary));
    EXPECT_TRUE(fs::exists(kept));
  }
  // A guard that has ended leaves its file alone.
  std::ofstream(temporary) << "renamed into place";
  const Child child = in_child(dir_, [&] {
    { const vyr_tool::TemporaryFileGuard guard(temporary.string()); }
    ::raise(SIGTERM);
  });
  EXPECT_TRUE(WIFSIGNALED(child.status));
  EXPECT_TRUE(fs::exists(temporary));
}

}  // namespace
