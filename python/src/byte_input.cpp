#include "byte_input.hpp"

#include <string>

namespace vyr_python {

ByteInput::ByteInput(py::handle object) {
  if (PyUnicode_Check(object.ptr()) ||
      PyObject_GetBuffer(object.ptr(), &view_, PyBUF_C_CONTIGUOUS) != 0) {
    PyErr_Clear();
    throw py::type_error(
        "expected a contiguous bytes-like object (bytes, bytearray, memoryview, "
        "NumPy array), got " +
        std::string(py::str(py::type::of(object).attr("__name__"))));
  }
}

ByteInput::~ByteInput() {
  PyBuffer_Release(&view_);
}

}  // namespace vyr_python
