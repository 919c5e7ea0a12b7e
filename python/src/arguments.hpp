#pragma once

// Arguments from Python, converted with errors that fit Python: one line naming the function, the
// argument and the type expected, and never the argument's value, which may be a whole package.
// The module's functions take their arguments as py::handle and convert them here, so that
// pybind11's overload resolution, whose message lists every argument's repr, never fails on a
// wrong type.

#include <pybind11/pybind11.h>

#include <cstdint>
#include <limits>
#include <string>
#include <string_view>

namespace vyr_python {

namespace py = pybind11;

// Which argument of which function, for messages: {"Application.tile_image", "physical_tile"}.
struct ArgumentName {
  std::string function;
  std::string_view argument;
};

// TypeError "F(): A must be EXPECTED, got TYPE[; HINT]".
[[noreturn]] void wrong_argument_type(const ArgumentName& name, std::string_view expected,
                                      py::handle got, std::string_view hint = {});

// The argument as a whole number from 0 to `max`: an int, an object with __index__ (a NumPy
// integer) or a float with no fractional part (1.5e9). TypeError for other types, ValueError for a
// fractional or out-of-range value.
std::uint64_t whole_number_argument(py::handle value, const ArgumentName& name, std::uint64_t max);

template <class T>
T integer_argument(py::handle value, const ArgumentName& name) {
  return static_cast<T>(whole_number_argument(value, name, std::numeric_limits<T>::max()));
}

// A str, as UTF-8.
std::string text_argument(py::handle value, const ArgumentName& name);

bool bool_argument(py::handle value, const ArgumentName& name);

// An int as a message quotes it: in full when short, else by its number of digits.
std::string number_text(py::handle number);

// The type's name, as messages show it.
std::string type_name(py::handle value);

}  // namespace vyr_python
