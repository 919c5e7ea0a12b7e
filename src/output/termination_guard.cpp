#include "output/termination_guard.hpp"

#include <signal.h>

#include <array>
#include <mutex>

#include "vyr_package/output_file.hpp"

namespace vyr_package::detail {

namespace {

// The signals whose default action ends the process without a core dump worth keeping a temporary
// file for. Faults (SIGSEGV, ...) are left to whoever reports them, a sanitizer among others.
constexpr std::array kEndingSignals = {SIGHUP,  SIGINT,  SIGQUIT, SIGTERM, SIGPIPE,   SIGALRM,
                                       SIGUSR1, SIGUSR2, SIGXCPU, SIGXFSZ, SIGVTALRM, SIGPROF};

std::mutex g_lock;
int g_writes = 0;                                   // guards alive, under g_lock
std::array<bool, kEndingSignals.size()> g_taken{};  // which signals this guard set, under g_lock

void remove_then_end(int signal_number) {
  remove_unfinished_output_files();
  ::signal(signal_number, SIG_DFL);
  ::raise(signal_number);
}

bool at_default(int signal_number) {
  struct sigaction current {};
  return ::sigaction(signal_number, nullptr, &current) == 0 && current.sa_handler == SIG_DFL &&
         !(current.sa_flags & SA_SIGINFO);
}

}  // namespace

TerminationGuard::TerminationGuard() {
  const std::lock_guard lock(g_lock);
  if (g_writes++ > 0) return;
  struct sigaction ending {};
  ending.sa_handler = remove_then_end;
  sigemptyset(&ending.sa_mask);
  for (std::size_t i = 0; i < kEndingSignals.size(); ++i) {
    g_taken[i] =
        at_default(kEndingSignals[i]) && ::sigaction(kEndingSignals[i], &ending, nullptr) == 0;
  }
}

TerminationGuard::~TerminationGuard() {
  const std::lock_guard lock(g_lock);
  if (--g_writes > 0) return;
  for (std::size_t i = 0; i < kEndingSignals.size(); ++i) {
    if (!g_taken[i]) continue;
    // Put back the default unless someone set a handler of their own meanwhile.
    struct sigaction current {};
    if (::sigaction(kEndingSignals[i], nullptr, &current) == 0 &&
        current.sa_handler == remove_then_end)
      ::signal(kEndingSignals[i], SIG_DFL);
    g_taken[i] = false;
  }
}

}  // namespace vyr_package::detail
