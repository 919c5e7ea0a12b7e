#include "record_object.hpp"

namespace vyr_python {

void throw_field_error(std::string_view record, FieldError error) {
  const std::string text = std::string(record) + "." + error.path + ": " + error.problem;
  if (error.out_of_range) throw py::value_error(text);
  throw py::type_error(text);
}

std::string python_type_name(py::handle value) {
  return py::str(py::type::of(value).attr("__name__"));
}

}  // namespace vyr_python
