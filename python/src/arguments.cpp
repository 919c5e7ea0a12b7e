/*
 * Converts Python arguments into C++ integers, strings and bools. A wrong type raises TypeError
 * and a wrong value raises ValueError, each message starting "function(): argument". Values are
 * quoted through number_text, so an enormous int is never printed digit by digit.
 */
#include "arguments.hpp"

#include <cmath>

namespace vyr_python {

namespace {

// ValueError "F(): A PROBLEM", for example "tile_image(): physical_tile must be from 0 to 65535,
// got 70000".
[[noreturn]] void wrong_value(const ArgumentName& name, const std::string& problem) {
  throw py::value_error(name.function + "(): " + std::string(name.argument) + " " + problem);
}

std::uint64_t from_float(py::handle value, const ArgumentName& name, std::uint64_t max) {
  const double number = PyFloat_AsDouble(value.ptr());
  // NaN, infinities and fractions are refused first: 2.5 fails here, while 1.5e9 passes on.
  if (!std::isfinite(number) || std::trunc(number) != number)
    wrong_value(name, "must be a whole number, got " + number_text(value));
  // 2**64 is the first double past every uint64; below it the conversion is exact.
  if (number < 0 || number >= 18446744073709551616.0 || static_cast<std::uint64_t>(number) > max)
    wrong_value(name, "must be from 0 to " + std::to_string(max) + ", got " + number_text(value));
  return static_cast<std::uint64_t>(number);
}

}  // namespace

std::string number_text(py::handle number) {
  // Past 4300 digits Python refuses to make the text; the bit length bounds it well before.
  if (PyLong_Check(number.ptr())) {
    const auto bits = number.attr("bit_length")().cast<std::uint64_t>();
    // Past 128 bits the value is described by size only, so 2**200 is quoted as "an int of 201
    // bits".
    if (bits > 128) return "an int of " + std::to_string(bits) + " bits";
  }
  return py::str(py::repr(number));
}

std::string type_name(py::handle value) {
  return py::str(py::type::of(value).attr("__name__"));
}

void wrong_argument_type(const ArgumentName& name, std::string_view expected, py::handle got,
                         std::string_view hint) {
  std::string text = name.function + "(): " + std::string(name.argument) + " must be " +
                     std::string(expected) + ", got " + type_name(got);
  if (!hint.empty()) text += "; " + std::string(hint);
  throw py::type_error(text);
}

std::uint64_t whole_number_argument(py::handle value, const ArgumentName& name, std::uint64_t max) {
  constexpr std::string_view expected = "an int (or a float with no fractional part)";
  // A bool is refused before the index path, because bool is an int subclass and PyNumber_Index
  // would accept True as 1.
  if (PyBool_Check(value.ptr())) wrong_argument_type(name, expected, value);
  if (PyFloat_Check(value.ptr())) return from_float(value, name, max);
  PyObject* index = PyNumber_Index(value.ptr());
  if (!index) {
    // The TypeError from PyNumber_Index is cleared so that only this function's own message is
    // raised.
    PyErr_Clear();
    wrong_argument_type(name, expected, value);
  }
  const py::object number = py::reinterpret_steal<py::object>(index);
  const unsigned long long result = PyLong_AsUnsignedLongLong(number.ptr());
  // An all-ones result is also a legitimate uint64, so only a pending error marks a failure. A
  // negative or over-wide int sets OverflowError, which is cleared and reported as a range
  // ValueError.
  if ((result == static_cast<unsigned long long>(-1) && PyErr_Occurred()) || result > max) {
    PyErr_Clear();
    wrong_value(name, "must be from 0 to " + std::to_string(max) + ", got " + number_text(number));
  }
  return result;
}

std::string text_argument(py::handle value, const ArgumentName& name) {
  Py_ssize_t size = 0;
  const char* text =
      PyUnicode_Check(value.ptr()) ? PyUnicode_AsUTF8AndSize(value.ptr(), &size) : nullptr;
  if (!text) {
    PyErr_Clear();
    wrong_argument_type(name, "a str", value);
  }
  // Built with the explicit size, so an embedded NUL character is kept rather than ending the
  // text.
  return std::string(text, static_cast<std::size_t>(size));
}

bool bool_argument(py::handle value, const ArgumentName& name) {
  if (!PyBool_Check(value.ptr())) wrong_argument_type(name, "a bool", value);
  // Only True and False pass; an int or another truthy object is a TypeError, not converted.
  return value.ptr() == Py_True;
}

}  // namespace vyr_python
