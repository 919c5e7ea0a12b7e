/*
 * Makes NumPy arrays from byte buffers, either taking over a vector without copying or copying
 * bytes into a new array typed and shaped by the library's layout.
 */
#include "arrays.hpp"

#include <cstring>
#include <memory>

#include "errors.hpp"
#include "vyr_package/dtypes.hpp"

namespace vyr_python {

py::array owning_byte_array(std::vector<std::uint8_t>&& bytes) {
  auto owned = std::make_unique<std::vector<std::uint8_t>>(std::move(bytes));
  // The capsule is built while the unique_ptr still owns the vector, so if building it throws, the
  // vector is still freed.
  py::capsule release(owned.get(),
                      [](void* data) { delete static_cast<std::vector<std::uint8_t>*>(data); });
  auto* vector = owned.release();
  // One-dimensional with a 1-byte stride; the capsule is the array's base, so it deletes the
  // vector when the array goes.
  return py::array_t<std::uint8_t>({vector->size()}, {std::size_t{1}}, vector->data(), release);
}

py::array binding_array(std::span<const std::uint8_t> bytes, const vyr_package::Binding& binding) {
  const auto layout = unwrap(vyr_package::array_layout(binding, bytes.size()));
  const std::vector<py::ssize_t> dims(layout.shape.begin(), layout.shape.end());
  py::array array(py::dtype(std::string(layout.dtype->numpy_descr)), dims);
  // An empty span may have a null pointer, so memcpy is only called when there are bytes to copy.
  if (!bytes.empty()) std::memcpy(array.mutable_data(), bytes.data(), bytes.size());
  return array;
}

py::array byte_array(std::span<const std::uint8_t> bytes) {
  py::array_t<std::uint8_t> array(static_cast<py::ssize_t>(bytes.size()));
  if (!bytes.empty()) std::memcpy(array.mutable_data(), bytes.data(), bytes.size());
  return array;
}

}  // namespace vyr_python
