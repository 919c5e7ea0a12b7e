#include "record_object.hpp"

#include <pybind11/eval.h>

namespace vyr_python {
namespace {

// Starts above the 0 of records never checked.
std::uint64_t changes = 1;

// Created once at import and kept for the life of the interpreter.
py::object* record_list_type = nullptr;

// The RecordList class: each method of list that changes the list, wrapped to advance the change
// count afterwards (even when it fails part way, as sort may).
constexpr const char* kRecordListSource = R"(
def record_list_class(note_change):
    def tracked(name):
        method = getattr(list, name)
        def changing(self, *args, **kwargs):
            try:
                return method(self, *args, **kwargs)
            finally:
                note_change()
        changing.__name__ = changing.__qualname__ = name
        changing.__doc__ = method.__doc__
        return changing
    names = ("__setitem__", "__delitem__", "__iadd__", "__imul__", "append", "extend", "insert",
             "pop", "remove", "clear", "sort", "reverse")
    doc = ("A list field of a record read from a package: a list whose changes the record sees, "
           "so that operations on an unchanged package need not look at its fields again.")
    return type("RecordList", (list,),
                {"__slots__": (), "__module__": "vyr_package", "__doc__": doc,
                 **{name: tracked(name) for name in names}})
)";

}  // namespace

std::uint64_t fields_compared = 0;

std::uint64_t change_count() {
  return changes;
}

void note_change() {
  ++changes;
}

py::object record_list(py::list items) {
  return (*record_list_type)(std::move(items));
}

void bind_change_tracking(py::module_& module) {
  py::dict scope;
  py::exec(kRecordListSource, scope);
  record_list_type = new py::object(scope["record_list_class"](py::cpp_function(&note_change)));
  module.add_object("RecordList", *record_list_type);
  module.def(
      "_fields_compared", [] { return fields_compared; },
      "Fields and list elements compared so far to find out whether a record changed (for "
      "tests: queries on an unchanged package compare nothing once they have compared it once).");
}

void throw_field_error(std::string_view record, FieldError error) {
  const std::string text = std::string(record) + "." + error.path + ": " + error.problem;
  if (error.out_of_range) throw py::value_error(text);
  throw py::type_error(text);
}

std::string python_type_name(py::handle value) {
  return py::str(py::type::of(value).attr("__name__"));
}

}  // namespace vyr_python
