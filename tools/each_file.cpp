/*
 * Runs an action on each path in turn. A ToolError is reported on stderr with its text escaped,
 * and the next path still runs.
 */
#include "each_file.hpp"

#include <iostream>

#include "tool_error.hpp"
#include "vyr_package/terminal_text.hpp"

namespace vyr_tool {

int for_each_file(const std::vector<std::string>& paths,
                  const std::function<void(const std::string&)>& each) {
  int status = kExitSuccess;
  for (const std::string& path : paths) {
    try {
      each(path);
    } catch (const ToolError& error) {
      std::cerr << "vyr-package: " << vyr_package::escape_for_terminal(error.what()) << "\n";
      status = kExitFailure;
    }
  }
  return status;
}

}  // namespace vyr_tool
