// What the tool leaves when it is stopped: a file shrinking under its mapping ends it with a
// message and its failure code, and no signal leaves a temporary file behind. Each case runs in a
// child process, which the signal ends.

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "exit_codes.hpp"
#include "inputs.hpp"
#include "signal_guard.hpp"
#include "vyr_package/output_file.hpp"

namespace {

namespace fs = std::filesystem;

struct Child {
  int status = 0;
  std::string err;
};

// Runs `body` in a child whose stderr goes to a file, with the tool's signal handlers unless
// the library is to be tried alone.
Child in_child(const fs::path& dir, const std::function<void()>& body, bool tool_guards = true) {
  const fs::path err = dir / "stderr";
  const pid_t pid = ::fork();
  if (pid == 0) {
    if (!std::freopen(err.c_str(), "w", stderr)) ::_exit(100);
    const rlimit no_core{0, 0};  // SIGQUIT's default action would dump one
    ::setrlimit(RLIMIT_CORE, &no_core);
    if (tool_guards) vyr_tool::install_signal_guards();
    body();
    ::_exit(99);  // the body was meant to end the process
  }
  Child child;
  ::waitpid(pid, &child.status, 0);
  std::ifstream in(err);
  child.err.assign(std::istreambuf_iterator<char>(in), {});
  return child;
}

// Starts writing `target` through the library's safe replace and runs `meanwhile` while the
// temporary file exists and is half written.
void write_interrupted(const fs::path& target, const std::function<void()>& meanwhile) {
  (void)vyr_package::write_output_file(target, [&](int fd) -> vyr_package::Result<void> {
    if (auto half = vyr_package::write_all(fd, std::vector<std::uint8_t>(100, 'h')); !half)
      return half;
    meanwhile();
    return {};
  });
}

bool temporary_files_in(const fs::path& dir) {
  for (const auto& entry : fs::directory_iterator(dir)) {
    if (entry.path().filename().string().starts_with(".vyr-package.")) return true;
  }
  return false;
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
  const fs::path input = dir_ / "input.bin", output = dir_ / "output.bin";
  std::ofstream(input, std::ios::binary) << std::string(3 * 4096, 'x');
  for (const int code : {1, 2}) {
    const Child child = in_child(dir_, [&] {
      vyr_tool::set_failure_exit_code(code);
      const vyr_tool::Input opened =
          vyr_tool::open_input(input.string(), vyr_package::ReadMode::Map);
      write_interrupted(output, [&] {
        fs::resize_file(input, 0);
        volatile std::uint8_t touched = opened.file.bytes()[2 * 4096];
        (void)touched;
      });
    });
    ASSERT_TRUE(WIFEXITED(child.status)) << "ended by signal " << WTERMSIG(child.status);
    EXPECT_EQ(WEXITSTATUS(child.status), code);
    EXPECT_EQ(child.err, "vyr-package: " + input.string() + ": changed while being read\n");
    EXPECT_FALSE(temporary_files_in(dir_));
    EXPECT_FALSE(fs::exists(output));
    std::ofstream(input, std::ios::binary) << std::string(3 * 4096, 'x');
  }
}

TEST_F(SignalGuard, TerminationSignalsRemoveTemporaryFilesAndStillEndTheProcess) {
  const fs::path output = dir_ / "output.bin", kept = dir_ / "kept";
  std::ofstream(kept) << "not being written";
  for (const int signal_number : {SIGINT, SIGTERM, SIGHUP}) {
    std::ofstream(output) << "old";
    const Child child =
        in_child(dir_, [&] { write_interrupted(output, [&] { ::raise(signal_number); }); });
    ASSERT_TRUE(WIFSIGNALED(child.status));
    EXPECT_EQ(WTERMSIG(child.status), signal_number);
    EXPECT_FALSE(temporary_files_in(dir_));
    std::ifstream old(output);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(old), {}), "old");
    EXPECT_TRUE(fs::exists(kept));
  }
  // The library alone, in a program that set no handler: any signal that ends the process by
  // default removes the temporary file of a write in progress first.
  for (const int signal_number : {SIGTERM, SIGINT, SIGQUIT, SIGPIPE, SIGXFSZ, SIGUSR1, SIGALRM}) {
    std::ofstream(output) << "old";
    const Child child = in_child(
        dir_, [&] { write_interrupted(output, [&] { ::raise(signal_number); }); }, false);
    ASSERT_TRUE(WIFSIGNALED(child.status)) << signal_number;
    EXPECT_EQ(WTERMSIG(child.status), signal_number);
    EXPECT_FALSE(temporary_files_in(dir_)) << signal_number;
    std::ifstream old(output);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(old), {}), "old");
  }
  // A handler of the program's own is never replaced, and the default comes back after the write.
  const Child own = in_child(
      dir_,
      [&] {
        ::signal(SIGUSR1, [](int) {
          vyr_package::remove_unfinished_output_files();
          ::_exit(42);
        });
        write_interrupted(output, [] { ::raise(SIGUSR1); });
      },
      false);
  EXPECT_TRUE(WIFEXITED(own.status) && WEXITSTATUS(own.status) == 42);
  const Child after = in_child(
      dir_,
      [&] {
        write_interrupted(output, [] {});
        struct sigaction current {};
        ::sigaction(SIGTERM, nullptr, &current);
        ::_exit(current.sa_handler == SIG_DFL ? 0 : 1);
      },
      false);
  EXPECT_TRUE(WIFEXITED(after.status) && WEXITSTATUS(after.status) == 0);

  // A write that has finished leaves its file alone.
  const Child child = in_child(dir_, [&] {
    write_interrupted(output, [] {});
    ::raise(SIGTERM);
  });
  EXPECT_TRUE(WIFSIGNALED(child.status));
  EXPECT_EQ(fs::file_size(output), 100u);
}

}  // namespace
