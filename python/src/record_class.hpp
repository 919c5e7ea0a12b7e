#pragma once

// The Python class of a described record: keyword constructor, one property per field, == and a
// repr equal to the C++ debug rendering. Everything here is generated from describe.hpp, so a
// field added to a record appears in Python with no further edit.

#include <pybind11/pybind11.h>

#include <sstream>
#include <string>
#include <vector>

#include "record_object.hpp"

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
  } else if constexpr (is_list_field<T>) {
    return "list[" + python_annotation<typename T::value_type>() + "]";
  } else {
    return std::string(vyr_package::record_name<T>());
  }
}

template <class R>
std::string record_docstring() {
  const std::string name(vyr_package::record_name<R>());
  std::string signature = name + "(*";
  std::string fields;
  for_each_field_index<R>([&](auto index) {
    constexpr std::size_t I = decltype(index)::value;
    const std::string field(field_name<R, I>());
    const std::string default_text =
        py::repr(to_python(default_record<R>().*member_of<R, I>(), nullptr));
    signature += ", " + field + "=" + default_text;
    fields += "    " + field + ": " + python_annotation<field_type<R, I>>() + "\n";
  });
  return signature + ")\n\nThe " + name +
         " record. Every argument is a keyword and defaults as in C++; lists are Python lists, "
         "byte blobs bytes. Records compare with == field by field, and repr() gives the C++ "
         "debug rendering.\n\nFields:\n" +
         fields;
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

template <class R>
std::string record_repr(const RecordObject<R>& object) {
  return with_record(object, [](const R& record) {
    std::ostringstream text;
    text << record;
    return text.str();
  });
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

template <class R>
py::class_<RecordObject<R>> bind_record(py::module_& module) {
  const std::string name(vyr_package::record_name<R>());
  py::class_<RecordObject<R>> type(module, name.c_str(), record_docstring<R>().c_str());
  type.def(py::init(&record_from_keywords<R>));
  py::list names;
  py::list annotations;
  for_each_field_index<R>([&](auto index) {
    constexpr std::size_t I = decltype(index)::value;
    const std::string field(field_name<R, I>());
    type.def_property(field.c_str(), &get_field<R, I>, &set_field<R, I>,
                      (python_annotation<field_type<R, I>>() + ": the record's " + field).c_str());
    names.append(field);
    annotations.append(python_annotation<field_type<R, I>>());
  });
  type.attr("__vyr_fields__") = py::tuple(names);
  type.attr("__vyr_field_types__") = py::tuple(annotations);
  type.def("__eq__", &record_equals<R>, py::is_operator());
  type.def("__repr__", &record_repr<R>);
  type.attr("__hash__") = py::none();  // records are mutable
  return type;
}

}  // namespace vyr_python
