/*
 * Builds a Python enum.Enum class at run time from name and value pairs through enum.Enum's
 * functional call, sets its module to vyr_package, and adds it to the module under its name.
 */
#include "enums.hpp"

namespace vyr_python {

py::object make_python_enum(std::string_view name,
                            const std::vector<std::pair<std::string, int>>& enumerators,
                            py::module_& module) {
  py::list members;
  for (const auto& [member, value] : enumerators) members.append(py::make_tuple(member, value));
  py::object type = py::module_::import("enum").attr("Enum")(
      py::str(name.data(), name.size()), members, py::arg("module") = "vyr_package");
  module.add_object(std::string(name).c_str(), type);
  return type;
}

}  // namespace vyr_python
