/*
 * Holds a Python object's buffer through the buffer protocol. The constructor asks for a
 * C-contiguous buffer, and a writable one for Access::write; the destructor gives the buffer back,
 * so the bytes stay put in between.
 */
#include "byte_input.hpp"

namespace vyr_python {

namespace {

bool is_path(py::handle object) {
  return PyUnicode_Check(object.ptr()) || py::hasattr(object, "__fspath__");
}

}  // namespace

ByteInput::ByteInput(py::handle object, const ArgumentName& name, Access access,
                     std::string_view path_hint) {
  const bool writable = access == Access::write;
  const int flags = PyBUF_C_CONTIGUOUS | (writable ? PyBUF_WRITABLE : 0);
  // A str is refused before any buffer is asked for, and like an os.PathLike it gets the hint
  // naming the method that takes a path.
  if (PyUnicode_Check(object.ptr()) || PyObject_GetBuffer(object.ptr(), &view_, flags) != 0) {
    // A failed PyObject_GetBuffer leaves a pending BufferError, which must be cleared before the
    // TypeError is raised.
    PyErr_Clear();
    wrong_argument_type(name,
                        writable ? "a writable contiguous bytes-like object (bytearray, NumPy "
                                   "array, writable memoryview)"
                                 : "a contiguous bytes-like object (bytes, bytearray, "
                                   "memoryview, NumPy array)",
                        object, is_path(object) ? path_hint : std::string_view{});
  }
}

ByteInput::~ByteInput() {
  // Runs only for a fully built object; when the constructor throws, no buffer was acquired and
  // none is released.
  PyBuffer_Release(&view_);
}

}  // namespace vyr_python
