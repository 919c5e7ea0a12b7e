#include "files.hpp"

#include <climits>
#include <string>

namespace vyr_python {

std::filesystem::path path_argument(py::handle path, const ArgumentName& name) {
  if (!PyUnicode_Check(path.ptr()) && !PyBytes_Check(path.ptr()) &&
      !py::hasattr(path, "__fspath__"))
    wrong_argument_type(name, "a path (str, bytes or os.PathLike)", path);
  std::string bytes = py::bytes(py::module_::import("os").attr("fsencode")(path));
  // Refused here rather than by the system, whose message would quote the whole path: a path
  // holds no NUL byte, and none is longer than PATH_MAX.
  if (bytes.find('\0') != std::string::npos)
    throw py::value_error(name.function + "(): " + std::string(name.argument) +
                          " holds a NUL byte, which no path can");
  if (bytes.size() >= PATH_MAX)
    throw py::value_error(name.function + "(): " + std::string(name.argument) + " is " +
                          std::to_string(bytes.size()) + " bytes long; the system allows " +
                          std::to_string(PATH_MAX - 1));
  return bytes;
}

}  // namespace vyr_python
