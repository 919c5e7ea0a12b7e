#pragma once

// The temporary files of the writes in progress, in fixed tables that a signal handler reads
// without locks or allocation, so that remove_unfinished_output_files can run inside one.

#include <string>

namespace vyr_package::detail {

// While it lives, the file named by `name()` is removed by remove_unfinished_output_files. The
// name is published before the file exists: mkstemp fills in `name()` itself, so no signal can
// come between the file's creation and its registration.
class UnfinishedFile {
 public:
  // `path`: a name, or a template for mkstemp.
  explicit UnfinishedFile(const std::string& path);
  UnfinishedFile(const UnfinishedFile&) = delete;
  UnfinishedFile& operator=(const UnfinishedFile&) = delete;
  ~UnfinishedFile();

  // The published name, to be completed in place (by mkstemp); null when no slot was free or no
  // memory was left for it, and the file goes unguarded.
  char* name() const { return name_; }

 private:
  char* name_;
  int slot_;
};

}  // namespace vyr_package::detail
