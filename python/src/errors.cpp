#include "errors.hpp"

#include <sstream>

namespace vyr_python {
namespace {

// Created once at import and kept for the life of the interpreter.
PyObject* package_error_type = nullptr;

std::string kind_name(vyr_package::ErrorKind kind) {
  std::ostringstream text;
  text << kind;
  return text.str();
}

py::object optional_size(std::optional<std::size_t> value) {
  return value ? py::object(py::int_(*value)) : py::object(py::none());
}

// The exception object, with the error's kind and its kind's details as attributes; details that
// do not apply to the kind are None.
py::object exception_for(const vyr_package::PackageError& error) {
  using vyr_package::ErrorKind;
  py::object exception = py::reinterpret_borrow<py::object>(package_error_type)(error.to_string());
  const ErrorKind kind = error.kind();
  exception.attr("kind") = kind_name(kind);
  exception.attr("message") = error.message();
  exception.attr("valid_up_to") =
      kind == ErrorKind::Utf8 ? py::object(py::int_(error.utf8_valid_up_to())) : py::none();
  exception.attr("error_len") =
      kind == ErrorKind::Utf8 ? optional_size(error.utf8_error_len()) : py::none();
  exception.attr("value") =
      kind == ErrorKind::SchemaEnum ? py::object(py::int_(error.schema_enum_value())) : py::none();
  exception.attr("capnp_kind") =
      kind == ErrorKind::Capnp ? py::object(py::str(error.capnp_kind())) : py::none();
  exception.attr("errno") =
      kind == ErrorKind::Io ? py::object(py::int_(error.io_code().value())) : py::none();
  return exception;
}

constexpr const char* kPackageErrorDoc =
    "A package, report or JSON form that cannot be read, written or used.\n\n"
    "Attributes:\n"
    "    kind: \"Capnp\" (malformed message), \"Io\", \"Utf8\", \"SchemaEnum\" or \"Invalid\"\n"
    "        (a broken consistency rule).\n"
    "    message: the rule's message word for word (Invalid), the message layer's description\n"
    "        (Capnp), or a readable text.\n"
    "    valid_up_to, error_len: where the bad UTF-8 lies (Utf8 only; error_len None when the\n"
    "        text ends inside a character).\n"
    "    value: the stored number that names no enumerator (SchemaEnum only).\n"
    "    capnp_kind: the message layer's exception kind (Capnp only).\n"
    "    errno: the operating system's error number (Io only).\n\n"
    "str(error) is the library's readable rendering of the error.";

}  // namespace

void bind_errors(py::module_& module) {
  package_error_type = PyErr_NewExceptionWithDoc("vyr_package.PackageError", kPackageErrorDoc,
                                                 PyExc_ValueError, nullptr);
  if (!package_error_type) throw py::error_already_set();
  module.add_object("PackageError", py::handle(package_error_type));
  py::register_exception_translator([](std::exception_ptr thrown) {
    try {
      if (thrown) std::rethrow_exception(thrown);
    } catch (const PackageFailure& failure) {
      py::object exception = exception_for(failure.error);
      PyErr_SetObject(package_error_type, exception.ptr());
    }
  });
}

}  // namespace vyr_python
