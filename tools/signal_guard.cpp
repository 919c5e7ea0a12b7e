#include "signal_guard.hpp"

#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <utility>

#include "exit_codes.hpp"
#include "vyr_package/output_file.hpp"
#include "vyr_package/terminal_text.hpp"

namespace vyr_tool {

namespace {

// A fixed table that a signal handler reads without locks or allocation. A slot holds a pointer to
// a string made before it was published; a slot in use is never reused while a handler may read
// it, because the handler only runs on the way out.
constexpr int kSlots = 64;

struct MappedRange {
  std::atomic<std::uintptr_t> begin{0}, end{0};
  std::atomic<char*> message{nullptr};  // "vyr-package: PATH: changed while being read\n"
};
MappedRange g_mapped[kSlots];

char* copy_text(const std::string& text) {
  char* copy = static_cast<char*>(std::malloc(text.size() + 1));
  if (copy) std::memcpy(copy, text.c_str(), text.size() + 1);
  return copy;
}

// The library keeps the names of its writes' temporary files for this.
void remove_temporary_files() {
  vyr_package::remove_unfinished_output_files();
}

void write_message(const char* text) {
  std::size_t left = std::strlen(text);
  while (left > 0) {
    const ssize_t written = ::write(STDERR_FILENO, text, left);
    if (written <= 0) return;
    text += written;
    left -= static_cast<std::size_t>(written);
  }
}

void resend_with_default_action(int signal_number) {
  ::signal(signal_number, SIG_DFL);
  ::raise(signal_number);
}

void on_termination(int signal_number) {
  remove_temporary_files();
  resend_with_default_action(signal_number);
}

void on_fault(int signal_number, siginfo_t* info, void*) {
  const auto address = reinterpret_cast<std::uintptr_t>(info->si_addr);
  for (auto& range : g_mapped) {
    const char* message = range.message.load();
    if (message && address >= range.begin.load() && address < range.end.load()) {
      remove_temporary_files();
      write_message(message);
      ::_exit(failure_exit_code());
    }
  }
  remove_temporary_files();
  resend_with_default_action(signal_number);
}

}  // namespace

void install_signal_guards() {
  struct sigaction termination {};
  termination.sa_handler = on_termination;
  sigemptyset(&termination.sa_mask);
  for (const int signal_number : {SIGINT, SIGTERM, SIGHUP})
    ::sigaction(signal_number, &termination, nullptr);
  struct sigaction fault {};
  fault.sa_sigaction = on_fault;
  fault.sa_flags = SA_SIGINFO;
  sigemptyset(&fault.sa_mask);
  ::sigaction(SIGBUS, &fault, nullptr);
}

MappedInputGuard::MappedInputGuard(std::span<const std::uint8_t> bytes, const std::string& path)
    : slot_(-1) {
  std::string message = "vyr-package: ";
  message += vyr_package::escape_for_terminal(path);
  message += ": changed while being read\n";
  char* text = copy_text(message);
  for (int i = 0; i < kSlots && text; ++i) {
    // The range is set while the slot's message is still null, so a handler never pairs a
    // message with another input's range.
    if (g_mapped[i].message.load() != nullptr) continue;
    g_mapped[i].begin = reinterpret_cast<std::uintptr_t>(bytes.data());
    g_mapped[i].end = reinterpret_cast<std::uintptr_t>(bytes.data() + bytes.size());
    g_mapped[i].message = text;
    slot_ = i;
    return;
  }
  std::free(text);
}

MappedInputGuard::MappedInputGuard(MappedInputGuard&& other) noexcept
    : slot_(std::exchange(other.slot_, -1)) {}

MappedInputGuard::~MappedInputGuard() {
  if (slot_ >= 0) std::free(g_mapped[slot_].message.exchange(nullptr));
}

}  // namespace vyr_tool
