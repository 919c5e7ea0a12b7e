#include "errors.hpp"

#include <kj/exception.h>
#include <pybind11/eval.h>

#include <cctype>
#include <sstream>
#include <string>

namespace vyr_python {
namespace {

// Created once at import and kept for the life of the interpreter.
PyObject* package_error_type = nullptr;
py::object* file_error_factory = nullptr;

// For each OSError subclass that the system's error number selects (as OSError(errno, ...)
// itself selects it), one subclass of it and of PackageError, so that `except OSError`,
// `except FileNotFoundError` and `except PackageError` all catch a missing file. Its str() is
// the library's text, which names the path.
constexpr const char* kFileErrorSource = R"(
def file_error_factory(package_error):
    classes = {}
    def file_error(number, reason, filename, text):
        os_error = type(OSError(number, reason))
        cls = classes.get(os_error)
        if cls is None:
            cls = type(os_error.__name__, (os_error, package_error), {
                "__module__": "vyr_package",
                "__doc__": "A PackageError that is also a " + os_error.__name__
                           + ": a file that cannot be read or written.",
                "__str__": lambda self: self.text})
            classes[os_error] = cls
        error = cls(number, reason) if filename is None else cls(number, reason, filename)
        error.text = text
        return error
    return file_error
)";

std::string kind_name(vyr_package::ErrorKind kind) {
  std::ostringstream text;
  text << kind;
  return text.str();
}

py::object optional_size(std::optional<std::size_t> value) {
  return value ? py::object(py::int_(*value)) : py::object(py::none());
}

// A file error (Io with the system's error number) is also an OSError; any other error is a
// plain PackageError.
py::object new_exception(const vyr_package::PackageError& error, py::handle filename) {
  const std::error_code code = error.io_code();
  if (error.kind() == vyr_package::ErrorKind::Io && code.value() != 0)
    return (*file_error_factory)(code.value(), code.message(), filename, error.to_string());
  return py::reinterpret_borrow<py::object>(package_error_type)(error.to_string());
}

// The exception object, with the error's kind and its kind's details as attributes; details that
// do not apply to the kind are None.
py::object exception_for(const vyr_package::PackageError& error, py::handle filename) {
  using vyr_package::ErrorKind;
  py::object exception = new_exception(error, filename);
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
  exception.attr("field_path") =
      error.field_path().empty() ? py::none() : py::object(py::str(error.field_path()));
  return exception;
}

void set_error(const vyr_package::PackageError& error, py::handle filename) {
  py::object exception = exception_for(error, filename ? filename : py::handle(Py_None));
  PyErr_SetObject(py::type::of(exception).ptr(), exception.ptr());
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
    "    errno: the operating system's error number (Io only).\n"
    "    field_path: where a reader found the error, in the records' field names\n"
    "        (\"profile_tiles[3].steps[17].kernel\"); None when it concerns no one field.\n\n"
    "A file that cannot be read or written raises a PackageError that is also the matching\n"
    "OSError (FileNotFoundError, PermissionError, IsADirectoryError, ...), with errno,\n"
    "strerror and filename (the path as given) set.\n\n"
    "str(error) is the library's readable rendering of the error, after the field path and\n"
    "\": \" when there is one.";

}  // namespace

py::object path_for_error(py::handle path) {
  if (PyUnicode_Check(path.ptr()) || PyBytes_Check(path.ptr()))
    return py::reinterpret_borrow<py::object>(path);
  PyObject* resolved = PyOS_FSPath(path.ptr());
  if (!resolved) {
    PyErr_Clear();
    return py::none();
  }
  return py::reinterpret_steal<py::object>(resolved);
}

void bind_errors(py::module_& module) {
  package_error_type = PyErr_NewExceptionWithDoc("vyr_package.PackageError", kPackageErrorDoc,
                                                 PyExc_ValueError, nullptr);
  if (!package_error_type) throw py::error_already_set();
  module.add_object("PackageError", py::handle(package_error_type));
  py::dict scope;
  py::exec(kFileErrorSource, scope);
  file_error_factory = new py::object(scope["file_error_factory"](py::handle(package_error_type)));
  // Besides the bindings' own PackageFailure, what the library's calls without a Result throw
  // when the bytes of a PackageView changed after it read them: its one public exception
  // (BadResultAccess) and, from reading a message in place, the message layer's.
  py::register_exception_translator([](std::exception_ptr thrown) {
    try {
      if (thrown) std::rethrow_exception(thrown);
    } catch (const PackageFailure& failure) {
      set_error(failure.error, failure.filename);
    } catch (const vyr_package::BadResultAccess& failure) {
      set_error(failure.error(), py::none());
    } catch (const kj::Exception& failure) {
      // The kind as the library names it ("FAILED").
      std::string kind = kj::str(failure.getType()).cStr();
      for (char& letter : kind) letter = static_cast<char>(std::toupper(letter));
      const auto description = failure.getDescription();
      set_error(vyr_package::PackageError::capnp(
                    kind, std::string(description.begin(), description.end())),
                py::none());
    }
  });
}

}  // namespace vyr_python
