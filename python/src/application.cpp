#include "application.hpp"

#include <memory>
#include <string>

#include "arrays.hpp"
#include "byte_input.hpp"
#include "errors.hpp"
#include "files.hpp"
#include "logging_bridge.hpp"

namespace vyr_python {
namespace {

using vyr_package::Application;
using vyr_package::ProfileReport;

py::object read_package(py::handle data) {
  const ByteInput input(data);
  auto read = without_gil([&] { return Application::read(input.bytes()); });
  return py::cast(owned_record(unwrap(std::move(read))));
}

py::object read_package_file(py::handle path) {
  const std::string name = py::str(py::module_::import("os").attr("fsdecode")(path));
  auto read = without_gil([&]() -> vyr_package::Result<Application> {
    auto bytes = read_whole_file(name);
    if (!bytes) return std::move(bytes).error();
    return Application::read(*bytes);
  });
  return py::cast(owned_record(unwrap(std::move(read))));
}

py::bytes write_package(const RecordObject<Application>& self) {
  std::vector<std::uint8_t> bytes;
  unwrap(with_record(
      self, [&](const Application& app) { return without_gil([&] { return app.write(bytes); }); }));
  return py::bytes(reinterpret_cast<const char*>(bytes.data()), bytes.size());
}

void validate_package(const RecordObject<Application>& self) {
  unwrap(with_record(
      self, [](const Application& app) { return without_gil([&] { return app.validate(); }); }));
}

py::array tile_image(const RecordObject<Application>& self, std::uint32_t physical_tile) {
  auto image = with_record(self, [&](const Application& app) {
    return without_gil([&] { return app.tile_image(physical_tile); });
  });
  return owning_byte_array(unwrap(std::move(image)));
}

py::object tile_geometry(const RecordObject<Application>& self, std::uint32_t physical_tile) {
  const auto geometry = unwrap(
      with_record(self, [&](const Application& app) { return app.tile_geometry(physical_tile); }));
  static const auto* type =
      new py::object(py::module_::import("collections")
                         .attr("namedtuple")("TileGeometry", "load_base image_size",
                                             py::arg("module") = "vyr_package"));
  return (*type)(geometry.load_base, geometry.image_size);
}

// The named output's binding (a copy) and its base in the runtime output buffer.
std::pair<vyr_package::Binding, std::uint64_t> find_output(const RecordObject<Application>& self,
                                                           std::string_view name) {
  return with_record(self, [&](const Application& app) {
    const auto found = unwrap(app.output_binding(name));
    return std::pair(found.binding, found.base);
  });
}

py::object output_binding(const RecordObject<Application>& self, std::string_view name) {
  auto [binding, base] = find_output(self, name);
  static const auto* type = new py::object(
      py::module_::import("collections")
          .attr("namedtuple")("OutputBinding", "binding base", py::arg("module") = "vyr_package"));
  return (*type)(py::cast(owned_record(std::move(binding))), base);
}

// The output's bytes within the runtime output buffer; an output that runs past the buffer's end
// is refused rather than read out of bounds.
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

py::array output(const RecordObject<Application>& self, std::string_view name,
                 py::handle run_output) {
  const auto [binding, base] = find_output(self, name);
  const ByteInput run(run_output);
  return typed_output_array(output_bytes(binding, base, run.bytes()), binding.dtype, binding.shape);
}

py::object profile_report(const RecordObject<Application>& self, py::handle run_output,
                          std::uint64_t clock_hz) {
  const ByteInput run(run_output);
  auto report = with_record(self, [&](const Application& app) {
    return without_gil([&] { return app.profile_report(run.bytes(), clock_hz); });
  });
  return py::cast(owned_record(unwrap(std::move(report))));
}

}  // namespace

void bind_application(py::class_<RecordObject<Application>>& type) {
  type.def_static("read", &read_package, py::arg("data"),
                  "Reads one package from the start of a bytes-like object (bytes, bytearray,\n"
                  "memoryview, NumPy array), checks its header and validates it. Bytes after the\n"
                  "message are not examined. Raises PackageError.");
  type.def_static("read_file", &read_package_file, py::arg("path"),
                  "Reads the package stored in a file (any path-like). Raises PackageError, with\n"
                  "kind \"Io\" when the file cannot be read.");
  type.def("write", &write_package,
           "Validates the package and returns its message as bytes. Raises PackageError.");
  type.def("validate", &validate_package,
           "Checks every consistency rule; returns None, or raises PackageError (kind\n"
           "\"Invalid\") with the first broken rule.");
  type.def("tile_image", &tile_image, py::arg("physical_tile"),
           "The flat memory image of one tile, from its lowest segment address, as a uint8\n"
           "numpy.ndarray that owns the image (no copy is made). Raises PackageError.");
  type.def("tile_image_geometry", &tile_geometry, py::arg("physical_tile"),
           "Where the tile's image is loaded and how long it is, as\n"
           "TileGeometry(load_base, image_size), without building the image. Raises PackageError.");
  type.def("output_binding", &output_binding, py::arg("name"),
           "The output named `name` and where it starts in the runtime output buffer, as\n"
           "OutputBinding(binding, base). Raises PackageError.");
  type.def(
      "output", &output, py::arg("name"), py::arg("run_output"),
      "A copy of one output's bytes from the runtime output buffer (any bytes-like), as a\n"
      "numpy.ndarray typed by the binding's dtype: u8 i8 u16 i16 u32 i32 u64 i64 f16 f32 f64,\n"
      "little-endian, shaped by its shape when the byte count matches it and flat\n"
      "otherwise. bf16 has no NumPy type: its elements come as uint16 bit patterns (shift\n"
      "them left by 16 and view as float32 to get the values). Any other dtype, or a byte\n"
      "count that is not a whole number of elements, gives the raw uint8 bytes. Raises\n"
      "PackageError when the output is unknown or runs past the buffer's end.");
  type.def("profile_report", &profile_report, py::arg("run_output"), py::arg("clock_hz"),
           "Pairs each profiling plan with its tile's cycle counters in the runtime output\n"
           "buffer (any bytes-like) and returns the ProfileReport. Raises PackageError.");
}

}  // namespace vyr_python
