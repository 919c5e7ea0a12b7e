#pragma once

// Commands that take several files handle each on its own, as readelf does.

#include <functional>
#include <string>
#include <vector>

namespace vyr_tool {

// Runs `each` on every file: a file that fails is reported on stderr and the others still run;
// the exit status says whether any failed.
int for_each_file(const std::vector<std::string>& paths,
                  const std::function<void(const std::string&)>& each);

}  // namespace vyr_tool
