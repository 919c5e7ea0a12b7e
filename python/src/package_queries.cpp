#include "package_queries.hpp"

#include <string>

namespace vyr_python {
namespace {

// The named tuple classes, created once: both packages' queries return the same classes.
py::object named_tuple_type(const char* name, const char* fields) {
  return py::module_::import("collections")
      .attr("namedtuple")(name, fields, py::arg("module") = "vyr_package");
}

std::span<const std::uint8_t> output_bytes(const vyr_package::Binding& binding, std::uint64_t base,
                                           std::span<const std::uint8_t> run_output) {
  const std::uint64_t extent = unwrap(binding.byte_len());
  if (extent > run_output.size() || base > run_output.size() - extent)
    raise(vyr_package::PackageError::invalid(
        "runtime output holds " + std::to_string(run_output.size()) + " bytes, but output " +
        binding.name + " needs " + std::to_string(extent) + " bytes from offset " +
        std::to_string(base)));
  return run_output.subspan(base, extent);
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

py::array output_array(const vyr_package::Binding& binding, std::uint64_t base,
                       py::handle run_output) {
  const ByteInput run(run_output);
  return typed_output_array(output_bytes(binding, base, run.bytes()), binding.dtype, binding.shape);
}

}  // namespace vyr_python
