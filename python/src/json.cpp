#include "json.hpp"

#include "application.hpp"
#include "errors.hpp"
#include "vyr_package/json_form.hpp"

namespace vyr_python {

void bind_json(py::module_& module) {
  using vyr_package::Application;
  module.def(
      "to_json",
      [](const RecordObject<Application>& app) {
        return with_record(app,
                           [](const Application& record) { return vyr_package::to_json(record); });
      },
      py::arg("app"),
      "The complete, lossless JSON form of a package, as the vyr-package tool writes it.");
  module.def(
      "from_json",
      [](std::string_view text) {
        return py::cast(owned_record(unwrap(vyr_package::from_json(text))));
      },
      py::arg("text"),
      "Reads a package's JSON form (absent fields take their defaults; numbers may be given as\n"
      "\"0x...\" strings). Raises PackageError naming the line and column, or the field's path.\n"
      "The package is not validated: call validate() or write() for that.");
}

}  // namespace vyr_python
