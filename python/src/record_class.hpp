#pragma once

// The Python class of a described record: keyword constructor, one property per field, == and a
// repr bounded whatever the record holds. Everything here is generated from describe.hpp, so a
// field added to a record appears in Python with no further edit.

#include <pybind11/pybind11.h>

#include <sstream>
#include <string>
#include <vector>

#include "record_object.hpp"
#include "record_repr.hpp"

namespace vyr_python {

namespace py = pybind11;

// The annotation of a field's type in the type stubs ("int", "list[Segment]", "StepKind").
template <class T>
std::string python_annotation() {
  if constexpr (std::is_same_v<T, bool>) {
    return "bool";
  } else if constexpr (std::is_integral_v<T>) {
    return "int";
  } else if constexpr (std::is_enum_v<T>) {
    return std::string(vyr_package::enum_type_name<T>());
  } else if constexpr (std::is_same_v<T, std::string>) {
    return "str";
  } else if constexpr (is_blob<T>) {
    return "bytes";
  } else if constexpr (is_byte_span<T>) {
    return "memoryview";
  } else if constexpr (is_list_field<T>) {
    return "list[" + python_annotation<typename T::value_type>() + "]";
  } else {
    return std::string(vyr_package::record_name<T>());
  }
}

// "    name: annotation" for each field, one a line.
template <class R>
std::string field_list() {
  std::string fields;
  for_each_field_index<R>([&](auto index) {
    constexpr std::size_t I = decltype(index)::value;
    fields += "    " + std::string(field_name<R, I>()) + ": " +
              python_annotation<field_type<R, I>>() + "\n";
  });
  return fields;
}

template <class R>
std::string record_docstring() {
  const std::string name(vyr_package::record_name<R>());
  std::string signature = name + "(*";
  for_each_field_index<R>([&](auto index) {
    constexpr std::size_t I = decltype(index)::value;
    signature += ", " + std::string(field_name<R, I>()) + "=" +
                 std::string(py::repr(to_python(default_record<R>().*member_of<R, I>(), nullptr)));
  });
  return signature + ")\n\nThe " + name +
         " record. Every argument is a keyword; an absent one takes the default shown (numbers "
         "0, texts and lists empty). Lists are Python lists, byte blobs bytes. Records compare "
         "with == field by field; repr() is bounded (addresses in hex, byte blobs as their "
         "length, long lists cut), to_json() and str() give everything.\n\nFields:\n" +
         field_list<R>();
}

template <class R>
RecordObject<R> record_from_keywords(const py::kwargs& keywords) {
  RecordObject<R> object;
  for (const auto& item : keywords) {
    // Not a structured binding: clang 14 cannot capture one in the lambda below.
    const py::handle value = item.second;
    const std::string name = py::str(item.first);
    bool known = false;
    for_each_field_index<R>([&](auto index) {
      constexpr std::size_t I = decltype(index)::value;
      if (known || field_name<R, I>() != name) return;
      set_field<R, I>(object, value);
      known = true;
    });
    if (!known)
      throw py::type_error(std::string(vyr_package::record_name<R>()) +
                           "() got an unexpected keyword argument '" + name + "'");
  }
  return object;
}

// Bounded whatever the record holds; a record with a field Python set to a wrong value still has
// a repr, naming the problem rather than raising it.
template <class R>
std::string record_repr(const RecordObject<R>& object) {
  try {
    return with_record(object, [](const R& record) { return bounded_repr(record); });
  } catch (const py::error_already_set&) {
    return "<" + std::string(vyr_package::record_name<R>()) + " with an invalid field>";
  }
}

// A record read in place never changes: its repr reads it where it lies.
template <class R>
std::string view_record_repr(const RecordObject<R>& object) {
  return bounded_repr(*object.source);
}

template <class R>
py::object record_equals(const RecordObject<R>& self, py::handle other) {
  if (!py::isinstance<RecordObject<R>>(other))
    return py::reinterpret_borrow<py::object>(Py_NotImplemented);
  const auto& that = other.cast<const RecordObject<R>&>();
  return py::bool_(with_record(self, [&](const R& left) {
    return with_record(that, [&](const R& right) { return left == right; });
  }));
}

// One property per field, and the field names and annotations that the stubs are generated from.
// Read-only classes get no setters.
template <bool Writable, class R>
void bind_fields(py::class_<RecordObject<R>>& type) {
  py::list names;
  py::list annotations;
  for_each_field_index<R>([&](auto index) {
    constexpr std::size_t I = decltype(index)::value;
    const std::string field(field_name<R, I>());
    const std::string annotation = python_annotation<field_type<R, I>>();
    const std::string doc = annotation + ": the record's " + field;
    if constexpr (Writable)
      type.def_property(field.c_str(), &get_field<R, I>, &set_field<R, I>, doc.c_str());
    else
      type.def_property_readonly(field.c_str(), &get_field<R, I>, doc.c_str());
    names.append(field);
    annotations.append(annotation);
  });
  type.attr("__vyr_fields__") = py::tuple(names);
  type.attr("__vyr_field_types__") = py::tuple(annotations);
  type.attr("__vyr_read_only__") = !Writable;
}

// Copies, shallow or deep, are independent records: each holds its own C++ record, so changing
// one never changes the other (a shallow copy sharing list fields would not stay so).
template <class R>
RecordObject<R> record_copy(const RecordObject<R>& self) {
  return with_record(self, [](const R& record) { return owned_record(R(record)); });
}

// What pickle stores: the fields in declaration order, list fields as plain lists of records
// that pickle themselves the same way.
template <class R>
py::tuple record_state(RecordObject<R>& self) {
  py::list state;
  for_each_field_index<R>([&](auto index) {
    constexpr std::size_t I = decltype(index)::value;
    py::object value = get_field<R, I>(self);
    if constexpr (is_list_field<field_type<R, I>>) value = py::list(value);
    state.append(value);
  });
  return py::tuple(state);
}

template <class R>
RecordObject<R> record_from_state(const py::tuple& state) {
  if (state.size() != field_count<R>)
    throw py::type_error("cannot unpickle " + std::string(vyr_package::record_name<R>()) +
                         ": its state holds " + std::to_string(state.size()) +
                         " fields, the record has " + std::to_string(field_count<R>));
  RecordObject<R> object;
  for_each_field_index<R>(
      [&](auto index) { set_field<R, decltype(index)::value>(object, state[index.value]); });
  return object;
}

template <class R>
void bind_copies(py::class_<RecordObject<R>>& type) {
  type.def("__copy__", &record_copy<R>,
           "__copy__() -> record\n\nAn independent copy: changing it leaves this record as it "
           "is.");
  type.def(
      "__deepcopy__", [](const RecordObject<R>& self, py::handle) { return record_copy(self); },
      py::arg("memo"),
      "__deepcopy__(memo: dict) -> record\n\nAn independent copy, as __copy__ makes.");
  type.def(py::pickle(&record_state<R>, &record_from_state<R>));
}

template <class R>
py::class_<RecordObject<R>> bind_record(py::module_& module) {
  const std::string name(vyr_package::record_name<R>());
  py::class_<RecordObject<R>> type(module, name.c_str(), record_docstring<R>().c_str());
  const std::string init_doc =
      "__init__(**fields) -> None\n\nA new " + name +
      " from keyword arguments, one per field. Raises TypeError naming the field for a value "
      "of the wrong type or an unknown keyword, ValueError for a number out of range.";
  type.def(py::init(&record_from_keywords<R>), init_doc.c_str());
  bind_fields<true>(type);
  type.def("__eq__", &record_equals<R>, py::is_operator(),
           "__eq__(other: object) -> bool\n\nWhether `other` is an equal record.");
  type.def("__repr__", &record_repr<R>, "__repr__() -> str\n\nThe bounded repr.");
  type.attr("__hash__") = py::none();  // records are mutable
  bind_copies(type);
  return type;
}

// The class of a record read in place (a tile or segment of a PackageView): its fields are
// read-only, byte data being memoryviews into the package's bytes. Only views create instances.
template <class R>
py::class_<RecordObject<R>> bind_view_record(py::module_& module) {
  const std::string name(vyr_package::record_name<R>());
  const std::string doc =
      "A " + name +
      " of a PackageView, read in place: its fields are read-only, and its byte data are "
      "read-only memoryviews into the package's bytes, which they keep alive.\n\nFields:\n" +
      field_list<R>();
  py::class_<RecordObject<R>> type(module, name.c_str(), doc.c_str());
  bind_fields<false>(type);
  type.def("__repr__", &view_record_repr<R>, "__repr__() -> str\n\nThe bounded repr.");
  return type;
}

}  // namespace vyr_python
