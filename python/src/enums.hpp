#pragma once

// The library's enumerations as Python enum.Enum classes, built from their described enumerators.

#include <pybind11/pybind11.h>

#include <string>
#include <vector>

#include "vyr_package/describe.hpp"

namespace vyr_python {

namespace py = pybind11;

// The Python class of one enumeration and its members, indexed by value.
struct PythonEnum {
  py::object type;
  std::vector<py::object> members;
};

py::object make_python_enum(std::string_view name,
                            const std::vector<std::pair<std::string, int>>& enumerators,
                            py::module_& module);

template <class E>
PythonEnum& python_enum() {
  // Never destroyed: its objects must not be released after the interpreter has shut down.
  static auto* instance = new PythonEnum;
  return *instance;
}

template <class E>
void bind_enum(py::module_& module, const char* doc) {
  std::vector<std::pair<std::string, int>> enumerators;
  for (const auto& [name, value] : vyr_package::enumerators<E>())
    enumerators.emplace_back(std::string(name), static_cast<int>(value));
  PythonEnum& bound = python_enum<E>();
  bound.type = make_python_enum(vyr_package::enum_type_name<E>(), enumerators, module);
  bound.type.attr("__doc__") = doc;
  for (const auto& [name, value] : enumerators) {
    if (bound.members.size() <= static_cast<std::size_t>(value)) bound.members.resize(value + 1);
    bound.members[value] = bound.type.attr(name.c_str());
  }
}

template <class E>
py::object enum_to_python(E value) {
  const auto& members = python_enum<E>().members;
  const auto index = static_cast<std::size_t>(value);
  return index < members.size() && members[index] ? members[index] : py::int_(index);
}

// Accepts only members of the enumeration's class.
template <class E>
bool enum_from_python(py::handle value, E& out) {
  if (!py::isinstance(value, python_enum<E>().type)) return false;
  out = static_cast<E>(value.attr("value").cast<int>());
  return true;
}

}  // namespace vyr_python
