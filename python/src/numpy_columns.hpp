#pragma once

// Columns as NumPy arrays that take over vectors built in C++, and text columns as pandas takes a
// categorical one: what every bulk export to Python builds.

#include <pybind11/numpy.h>
#include <pybind11/stl.h>

#include <cstdint>
#include <string>
#include <vector>

#include "vyr_package/report_columns.hpp"

namespace vyr_python {

namespace py = pybind11;

// A NumPy array that takes over `values`: no copy is made, and the array frees them.
template <class T>
py::array owning_array(std::vector<T>&& values) {
  auto* held = new std::vector<T>(std::move(values));
  py::capsule owner(held, [](void* pointer) { delete static_cast<std::vector<T>*>(pointer); });
  return py::array_t<T>({held->size()}, {sizeof(T)}, held->data(), owner);
}

// A text column as pandas takes a categorical one: (codes, categories).
inline py::tuple categorical(vyr_package::TextCodes&& column) {
  return py::make_tuple(owning_array(std::move(column.codes)), py::cast(column.categories));
}

// The kinds' codes' categories: every kind's name, in the enumeration's order.
std::vector<std::string> step_kind_names();

}  // namespace vyr_python
