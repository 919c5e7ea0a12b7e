#include "files.hpp"

#include <string>

namespace vyr_python {

std::filesystem::path path_argument(py::handle path) {
  return std::string(py::bytes(py::module_::import("os").attr("fsencode")(path)));
}

}  // namespace vyr_python
