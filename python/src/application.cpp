#include "application.hpp"

#include <string>

#include "byte_input.hpp"
#include "errors.hpp"
#include "files.hpp"
#include "logging_bridge.hpp"
#include "package_queries.hpp"
#include "vyr_package/input.hpp"

namespace vyr_python {

// The record Python holds, or a copy of it once Python has changed it.
template <class Work>
auto with_package(const RecordObject<vyr_package::Application>& self, Work&& work) {
  return with_record(self, std::forward<Work>(work));
}

namespace {

using vyr_package::Application;

py::object read_package(py::handle data) {
  const ByteInput input(data);
  auto read = without_gil([&] { return Application::read(input.bytes()); });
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

}  // namespace

void bind_application(py::class_<RecordObject<Application>>& type) {
  type.def_static("read", &read_package, py::arg("data"),
                  "Reads one package from the start of a bytes-like object (bytes, bytearray,\n"
                  "memoryview, NumPy array), checks its header and validates it. Bytes after the\n"
                  "message are not examined. Raises PackageError.");
  type.def_static("read_file", &read_record_file<Application>, py::arg("path"),
                  "Reads the package stored in a file (any path-like). Raises PackageError, with\n"
                  "kind \"Io\" and a message naming the path when the file cannot be read.");
  type.def("write", &write_package,
           "Validates the package and returns its message as bytes. Raises PackageError.");
  type.def("validate", &validate_package,
           "Checks every consistency rule; returns None, or raises PackageError (kind\n"
           "\"Invalid\") with the first broken rule.");
  bind_package_queries(type);
}

}  // namespace vyr_python
