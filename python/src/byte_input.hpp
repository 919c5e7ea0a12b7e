#pragma once

// Any bytes-like Python object (bytes, bytearray, memoryview, a NumPy array, mmap) as a span of
// bytes, read-only or, for a writable object, to be written.

#include <pybind11/pybind11.h>

#include <cstdint>
#include <span>
#include <string_view>

#include "arguments.hpp"

namespace vyr_python {

namespace py = pybind11;

// Holds the object's buffer for its lifetime, so that the bytes stay put (a bytearray cannot be
// resized meanwhile) even while the GIL is released. Construct and destroy with the GIL held.
class ByteInput {
 public:
  enum class Access { read, write };

  // TypeError naming the argument for an object that exposes no contiguous buffer, or no
  // writable one for `write`; for a path (str, os.PathLike) it ends with `path_hint`, which
  // names the method that takes one.
  ByteInput(py::handle object, const ArgumentName& name, Access access = Access::read,
            std::string_view path_hint = {});
  ~ByteInput();
  ByteInput(const ByteInput&) = delete;
  ByteInput& operator=(const ByteInput&) = delete;

  std::span<const std::uint8_t> bytes() const {
    return {static_cast<const std::uint8_t*>(view_.buf), static_cast<std::size_t>(view_.len)};
  }
  // Only for an object held with Access::write.
  std::span<std::uint8_t> writable_bytes() const {
    return {static_cast<std::uint8_t*>(view_.buf), static_cast<std::size_t>(view_.len)};
  }

 private:
  Py_buffer view_{};
};

}  // namespace vyr_python
