/*
 * Binds reading, writing and validating a package onto the Python Application class, then adds the
 * package queries and summary bound elsewhere. The read methods are shared templates instantiated
 * for Application, either as changeable records or, with Holding::Frozen, as read-only ones. write
 * and validate reach the record through with_record and do the library's work inside without_gil.
 * Each failed Result passes through unwrap, so a failure reaches Python as an exception rather
 * than a return value.
 */
#include "application.hpp"

#include <string>

#include "errors.hpp"
#include "files.hpp"
#include "logging_bridge.hpp"
#include "package_queries.hpp"
#include "package_summary.hpp"
#include "vyr_package/input.hpp"

namespace vyr_python {

// The record Python holds, or a copy of it once Python has changed it.
template <class Work>
auto with_package(const RecordObject<vyr_package::Application>& self, Work&& work) {
  // Adds nothing to with_record: the work and its return value pass through unchanged.
  return with_record(self, std::forward<Work>(work));
}

namespace {

using vyr_package::Application;

py::bytes write_package(const RecordObject<Application>& self) {
  // The message is written into this local vector inside without_gil; the Python bytes object is
  // only made afterwards, outside it.
  std::vector<std::uint8_t> bytes;
  unwrap(with_record(
      self, [&](const Application& app) { return without_gil([&] { return app.write(bytes); }); }));
  return py::bytes(reinterpret_cast<const char*>(bytes.data()), bytes.size());
}

void validate_package(const RecordObject<Application>& self) {
  // The successful Result carries no value, so a valid package returns None to Python.
  unwrap(with_record(
      self, [](const Application& app) { return without_gil([&] { return app.validate(); }); }));
}

}  // namespace

void bind_application(py::class_<RecordObject<Application>>& type) {
  type.def_static("read", &read_record_bytes<Application>, py::arg("data"),
                  "read(data: bytes-like) -> Application\n\n"
                  "Reads one package from the start of a bytes-like object (bytes, bytearray,\n"
                  "memoryview, NumPy array), checks its header and validates it. Bytes after the\n"
                  "message are not examined. Raises PackageError for bytes that hold no valid\n"
                  "package, TypeError for a path (read_file takes one).");
  type.def_static("read_file", &read_record_file<Application>, py::arg("path"),
                  "read_file(path: str | bytes | os.PathLike) -> Application\n\n"
                  "Reads the package stored in a file, as read does. Raises PackageError; one\n"
                  "that is also an OSError (FileNotFoundError, PermissionError, ...), with\n"
                  "filename and errno, when the file cannot be read.");
  type.def_static("read_frozen", &read_record_bytes<Application, Holding::Frozen>, py::arg("data"),
                  "read_frozen(data: bytes-like) -> FrozenApplication\n\n"
                  "Reads and validates a package as read does, as read-only records that cost\n"
                  "little to walk: each field is converted when it is read, lists make their\n"
                  "elements on demand, segment data are read-only memoryviews. thaw() gives the\n"
                  "changeable Application. Raises PackageError.");
  type.def_static("read_frozen_file", &read_record_file<Application, Holding::Frozen>,
                  py::arg("path"),
                  "read_frozen_file(path: str | bytes | os.PathLike) -> FrozenApplication\n\n"
                  "Reads the package stored in a file, as read_frozen does. Raises PackageError,\n"
                  "as read_file does.");
  type.def("write", &write_package,
           "write() -> bytes\n\n"
           "Validates the package and returns its message as bytes. Raises PackageError\n"
           "(kind \"Invalid\") with the first broken rule.");
  // kw_only makes replace_linked keyword-only, and its default of False keeps a file with other
  // hard-linked names refused unless the caller asks.
  type.def("write_file", &write_record_file<Application>, py::arg("path"), py::kw_only(),
           py::arg("replace_linked") = false,
           "write_file(path: str | bytes | os.PathLike, *, replace_linked: bool = False) -> int\n\n"
           "Validates the package and writes its message to a file, replacing the file whole\n"
           "or not at all (a failure leaves an existing file as it was); returns the bytes\n"
           "written. The segment data goes to the file as it is, never copied into one flat\n"
           "message. A file with other names (hard links) is refused, since a reader that\n"
           "mapped it under one would see it change, unless replace_linked, which replaces\n"
           "this name alone. Raises PackageError; one that is also an OSError, with filename\n"
           "and errno, when the file cannot be written.");
  type.def("validate", &validate_package,
           "validate() -> None\n\n"
           "Checks every consistency rule; returns None, or raises PackageError (kind\n"
           "\"Invalid\") with the first broken rule.");
  // Added after this file's own methods, so the queries and summary appear on the same class under
  // the name "Application".
  bind_package_queries(type, "Application");
  bind_package_summary(type);
}

}  // namespace vyr_python
