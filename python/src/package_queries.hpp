#pragma once

// The queries that Application and PackageView answer alike (tile images and their geometry,
// outputs, profile reports), bound once for both classes so that code written for one works on
// the other. `with_package(self, work)` runs `work` on the C++ package behind `self`; it is found
// by argument-dependent lookup, so each class provides its own beside its binding.

#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>

#include "arguments.hpp"
#include "arrays.hpp"
#include "byte_input.hpp"
#include "errors.hpp"
#include "logging_bridge.hpp"
#include "record_object.hpp"
#include "vyr_package/application.hpp"
#include "vyr_package/tensors.hpp"

namespace vyr_python {

namespace py = pybind11;

// TileGeometry(load_base, image_size), a named tuple.
py::object geometry_tuple(const vyr_package::TileGeometry& geometry);
// OutputBinding(binding, base), a named tuple holding a copy of the binding.
py::object output_binding_tuple(vyr_package::Binding binding, std::uint64_t base);

// The gathered bytes as an array of the binding's dtype and shape, owning them (no copy).
// Raises PackageError when they form no array (an unknown dtype, a shape that does not match).
py::array tensor_array(vyr_package::Tensor&& tensor);

// The named output's binding (a copy) and its base in the runtime output buffer.
template <class Self>
std::pair<vyr_package::Binding, std::uint64_t> find_output(const Self& self,
                                                           std::string_view name) {
  return with_package(self, [&](const auto& package) {
    const auto found = unwrap(package.output_binding(name));
    return std::pair(found.binding, found.base);
  });
}

// For a path given where a run's output buffer belongs.
inline constexpr std::string_view kRunOutputHint =
    "a path names a file: pass its bytes (pathlib.Path(path).read_bytes())";

// `owner` is the class's name, for messages.
template <class Self>
void bind_package_queries(py::class_<Self>& type, const std::string& owner) {
  const auto name = [owner](const char* method, std::string_view argument) {
    return ArgumentName{owner + "." + method, argument};
  };
  type.def(
      "tile_image",
      [name](const Self& self, py::handle tile) {
        const auto physical_tile =
            integer_argument<std::uint32_t>(tile, name("tile_image", "physical_tile"));
        auto image = with_package(self, [&](const auto& package) {
          return without_gil([&] { return package.tile_image(physical_tile); });
        });
        return owning_byte_array(unwrap(std::move(image)));
      },
      py::arg("physical_tile"),
      "tile_image(physical_tile: int) -> numpy.ndarray\n\n"
      "The flat memory image of one tile, from its lowest segment address, as a uint8\n"
      "numpy.ndarray that owns the image (no copy is made). Raises PackageError for a tile\n"
      "the package does not have or whose segments do not form an image.");
  type.def(
      "tile_image_geometry",
      [name](const Self& self, py::handle tile) {
        const auto physical_tile =
            integer_argument<std::uint32_t>(tile, name("tile_image_geometry", "physical_tile"));
        return geometry_tuple(unwrap(with_package(
            self, [&](const auto& package) { return package.tile_geometry(physical_tile); })));
      },
      py::arg("physical_tile"),
      "tile_image_geometry(physical_tile: int) -> TileGeometry\n\n"
      "Where the tile's image is loaded and how long it is, as\n"
      "TileGeometry(load_base, image_size), without building the image. Raises PackageError\n"
      "as tile_image does.");
  type.def(
      "output_binding",
      [name](const Self& self, py::handle output) {
        auto [binding, base] =
            find_output(self, text_argument(output, name("output_binding", "name")));
        return output_binding_tuple(std::move(binding), base);
      },
      py::arg("name"),
      "output_binding(name: str) -> OutputBinding\n\n"
      "The output named `name` and where it starts in the runtime output buffer, as\n"
      "OutputBinding(binding, base). Raises PackageError for an unknown output.");
  type.def(
      "output",
      [name](const Self& self, py::handle output, py::handle run_output, py::handle raw) {
        const std::string output_name = text_argument(output, name("output", "name"));
        const bool as_bytes = bool_argument(raw, name("output", "raw"));
        const ByteInput run(run_output, name("output", "run_output"), ByteInput::Access::read,
                            kRunOutputHint);
        // The library checks that the buffer holds the output, rather than it being read out of
        // bounds; the array is a copy, so the buffer may change afterwards.
        return with_package(self, [&](const auto& package) {
          const auto& binding = unwrap(package.output_binding(output_name)).binding;
          const auto bytes = unwrap(package.output_bytes(output_name, run.bytes()));
          return as_bytes ? byte_array(bytes) : binding_array(bytes, binding);
        });
      },
      py::arg("name"), py::arg("run_output"), py::kw_only(), py::arg("raw") = false,
      "output(name: str, run_output: bytes-like, *, raw: bool = False) -> numpy.ndarray\n\n"
      "A copy of one output's bytes from the runtime output buffer (any bytes-like), as a\n"
      "numpy.ndarray of the binding's dtype (u8 i8 u16 i16 u32 i32 u64 i64 f16 f32 f64,\n"
      "little-endian) and shape. bf16 has no NumPy type: its elements come as uint16 bit\n"
      "patterns (shift them left by 16 and view as float32 to get the values). With\n"
      "raw=True, the bytes as a flat uint8 array whatever the binding says. Raises\n"
      "PackageError when the output is unknown, runs past the buffer's end, or (without\n"
      "raw) its dtype is unknown or its shape does not match its bytes.");
  type.def(
      "tensor",
      [name](const Self& self, py::handle tensor) {
        const std::string tensor_name = text_argument(tensor, name("tensor", "name"));
        // The gathered bytes' binding lives in the package that `with_package` lends, so the
        // array is made while it is lent.
        return with_package(self, [&](const auto& package) {
          auto gathered = without_gil([&] { return vyr_package::tensor(package, tensor_name); });
          return tensor_array(unwrap(std::move(gathered)));
        });
      },
      py::arg("name"),
      "tensor(name: str) -> numpy.ndarray\n\n"
      "The values of the input, output or weight `name` as the tiles hold them at load\n"
      "time, gathered from tile memory through its slices (zeros where the image has\n"
      "them and where no slice reaches), as a numpy.ndarray of its dtype and shape\n"
      "(bf16 as uint16 bit patterns). Raises PackageError for an unknown name (naming the\n"
      "nearest ones), a slice outside its tile's image, or bytes that form no array.");
  type.def(
      "profile_report",
      [name](const Self& self, py::handle run_output, py::handle clock) {
        const ByteInput run(run_output, name("profile_report", "run_output"),
                            ByteInput::Access::read, kRunOutputHint);
        const auto clock_hz =
            integer_argument<std::uint64_t>(clock, name("profile_report", "clock_hz"));
        auto report = with_package(self, [&](const auto& package) {
          return without_gil([&] { return package.profile_report(run.bytes(), clock_hz); });
        });
        return py::cast(owned_record(unwrap(std::move(report))));
      },
      py::arg("run_output"), py::arg("clock_hz"),
      "profile_report(run_output: bytes-like, clock_hz: int) -> ProfileReport\n\n"
      "Pairs each profiling plan with its tile's cycle counters in the runtime output\n"
      "buffer (any bytes-like) and returns the ProfileReport; clock_hz is the clock the\n"
      "cycles were counted at (an int, or a whole float such as 1.5e9; 0 when unknown).\n"
      "Raises PackageError when the buffer does not hold the counters the plans describe.");
}

}  // namespace vyr_python
