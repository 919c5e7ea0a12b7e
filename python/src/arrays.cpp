#include "arrays.hpp"

#include <cstring>
#include <memory>

namespace vyr_python {
namespace {

struct DtypeName {
  std::string_view binding;
  const char* numpy;
};

// bf16 has no NumPy type: its elements come as their raw 16-bit patterns.
constexpr DtypeName kDtypes[] = {{"u8", "<u1"},  {"i8", "<i1"},  {"u16", "<u2"}, {"i16", "<i2"},
                                 {"u32", "<u4"}, {"i32", "<i4"}, {"u64", "<u8"}, {"i64", "<i8"},
                                 {"f16", "<f2"}, {"f32", "<f4"}, {"f64", "<f8"}, {"bf16", "<u2"}};

const char* numpy_format(std::string_view dtype) {
  for (const auto& known : kDtypes)
    if (known.binding == dtype) return known.numpy;
  return "<u1";
}

// The element count that `shape` names, or 0 when it overflows.
std::uint64_t shape_elements(const std::vector<std::uint32_t>& shape) {
  std::uint64_t count = 1;
  for (const std::uint32_t extent : shape)
    if (__builtin_mul_overflow(count, std::uint64_t{extent}, &count)) return 0;
  return count;
}

}  // namespace

py::array owning_byte_array(std::vector<std::uint8_t>&& bytes) {
  auto owned = std::make_unique<std::vector<std::uint8_t>>(std::move(bytes));
  py::capsule release(owned.get(),
                      [](void* data) { delete static_cast<std::vector<std::uint8_t>*>(data); });
  auto* vector = owned.release();
  return py::array_t<std::uint8_t>({vector->size()}, {std::size_t{1}}, vector->data(), release);
}

py::array typed_output_array(std::span<const std::uint8_t> bytes, std::string_view dtype,
                             const std::vector<std::uint32_t>& shape) {
  py::dtype type(numpy_format(dtype));
  const auto item = static_cast<std::size_t>(type.itemsize());
  if (bytes.size() % item != 0) type = py::dtype("<u1");
  const std::size_t count = bytes.size() / static_cast<std::size_t>(type.itemsize());
  std::vector<py::ssize_t> dims{static_cast<py::ssize_t>(count)};
  if (shape_elements(shape) == count) dims.assign(shape.begin(), shape.end());
  py::array array(type, dims);
  if (!bytes.empty()) std::memcpy(array.mutable_data(), bytes.data(), bytes.size());
  return array;
}

}  // namespace vyr_python
