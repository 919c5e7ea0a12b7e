#pragma once

// Any bytes-like Python object (bytes, bytearray, memoryview, a NumPy array) as a span of bytes.

#include <pybind11/pybind11.h>

#include <cstdint>
#include <span>

namespace vyr_python {

namespace py = pybind11;

// Holds the object's buffer for its lifetime, so that the bytes stay put (a bytearray cannot be
// resized meanwhile) even while the GIL is released. Construct and destroy with the GIL held.
class ByteInput {
 public:
  // TypeError for an object that exposes no contiguous buffer.
  explicit ByteInput(py::handle object);
  ~ByteInput();
  ByteInput(const ByteInput&) = delete;
  ByteInput& operator=(const ByteInput&) = delete;

  std::span<const std::uint8_t> bytes() const {
    return {static_cast<const std::uint8_t*>(view_.buf), static_cast<std::size_t>(view_.len)};
  }

 private:
  Py_buffer view_{};
};

}  // namespace vyr_python
