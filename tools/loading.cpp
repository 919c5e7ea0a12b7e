#include "loading.hpp"

#include "files.hpp"
#include "tool_error.hpp"

namespace vyr_tool {

using namespace vyr_package;

Application load_package(const std::string& path) {
  const auto bytes = read_file(path);
  return expect(Application::read(bytes), path);
}

ProfileReport load_report(const std::string& path) {
  const auto bytes = read_file(path);
  return expect(ProfileReport::read(bytes), path);
}

}  // namespace vyr_tool
