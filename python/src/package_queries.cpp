#include "package_queries.hpp"

#include <string>

namespace vyr_python {
namespace {

// The named tuple classes, created once: both packages' queries return the same classes.
py::object named_tuple_type(const char* name, const char* fields) {
  return py::module_::import("collections")
      .attr("namedtuple")(name, fields, py::arg("module") = "vyr_package");
}

}  // namespace

py::object geometry_tuple(const vyr_package::TileGeometry& geometry) {
  static const auto* type =
      new py::object(named_tuple_type("TileGeometry", "load_base image_size"));
  return (*type)(geometry.load_base, geometry.image_size);
}

py::object output_binding_tuple(vyr_package::Binding binding, std::uint64_t base) {
  static const auto* type = new py::object(named_tuple_type("OutputBinding", "binding base"));
  return (*type)(py::cast(owned_record(std::move(binding))), base);
}

}  // namespace vyr_python
