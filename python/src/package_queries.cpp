/*
 * Builds the Python values that package queries return: named tuples for tile geometry and output
 * bindings, and NumPy arrays of gathered tensor bytes. Each named tuple class is created on first
 * use and held in a heap object that is never deleted, so every call returns instances of one
 * class.
 */
#include "package_queries.hpp"

#include <memory>
#include <string>

#include "vyr_package/dtypes.hpp"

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

// The array takes over the tensor's byte vector, so its bytes are not copied.
py::array tensor_array(vyr_package::Tensor&& tensor) {
  const vyr_package::ArrayLayout layout =
      unwrap(vyr_package::array_layout(*tensor.found.binding, tensor.bytes.size()));
  const py::dtype type(std::string(layout.dtype->numpy_descr));
  std::vector<py::ssize_t> dims(layout.shape.begin(), layout.shape.end());
  auto owned = std::make_unique<std::vector<std::uint8_t>>(std::move(tensor.bytes));
  py::capsule release(owned.get(),
                      [](void* data) { delete static_cast<std::vector<std::uint8_t>*>(data); });
  // Ownership passes to the capsule only after the capsule exists, so a throw while building it
  // still frees the vector.
  auto* bytes = owned.release();
  return py::array(type, dims, bytes->data(), release);
}

}  // namespace vyr_python
