#include "byte_input.hpp"

#include <string>

namespace vyr_python {

ByteInput::ByteInput(py::handle object, Access access) {
  const bool writable = access == Access::write;
  const int flags = PyBUF_C_CONTIGUOUS | (writable ? PyBUF_WRITABLE : 0);
  if (PyUnicode_Check(object.ptr()) || PyObject_GetBuffer(object.ptr(), &view_, flags) != 0) {
    PyErr_Clear();
    throw py::type_error(std::string("expected a ") + (writable ? "writable " : "") +
                         "contiguous bytes-like object (" +
                         (writable ? "bytearray, NumPy array, writable memoryview"
                                   : "bytes, bytearray, memoryview, NumPy array") +
                         "), got " + std::string(py::str(py::type::of(object).attr("__name__"))));
  }
}

ByteInput::~ByteInput() {
  PyBuffer_Release(&view_);
}

}  // namespace vyr_python
