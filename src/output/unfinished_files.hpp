#pragma once

// The temporary files of the writes in progress, in fixed tables that a signal handler reads
// without locks or allocation, so that remove_unfinished_output_files can run inside one.

#include <string>

namespace vyr_package::detail {

// While it lives, the file at `path` is removed by remove_unfinished_output_files.
class UnfinishedFile {
 public:
  explicit UnfinishedFile(const std::string& path);
  UnfinishedFile(const UnfinishedFile&) = delete;
  UnfinishedFile& operator=(const UnfinishedFile&) = delete;
  ~UnfinishedFile();

 private:
  int slot_;
};

}  // namespace vyr_package::detail
