#include "files.hpp"

#include <string>

namespace vyr_python {

std::filesystem::path path_argument(py::handle path, const ArgumentName& name) {
  if (!PyUnicode_Check(path.ptr()) && !PyBytes_Check(path.ptr()) &&
      !py::hasattr(path, "__fspath__"))
    wrong_argument_type(name, "a path (str, bytes or os.PathLike)", path);
  return std::string(py::bytes(py::module_::import("os").attr("fsencode")(path)));
}

}  // namespace vyr_python
