#pragma once

// While a file is being written, a signal that would end the process as by default (SIGTERM from
// a job manager, SIGPIPE, SIGXFSZ past a file size limit, ...) first removes the temporary files
// of the writes in progress. Only signals left at their default action are taken over, and only
// while some write is in progress: a program's own handlers are never replaced.

namespace vyr_package::detail {

class TerminationGuard {
 public:
  TerminationGuard();
  TerminationGuard(const TerminationGuard&) = delete;
  TerminationGuard& operator=(const TerminationGuard&) = delete;
  ~TerminationGuard();
};

}  // namespace vyr_package::detail
