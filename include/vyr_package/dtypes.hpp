#pragma once

// Element types by name: what a binding's `dtype` text means when its bytes are taken as an
// array. The package stores the text unchanged and never interprets it; these are the names the
// front-ends (NumPy arrays, .npy files) know.

#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "vyr_package/application.hpp"
#include "vyr_package/export.hpp"
#include "vyr_package/result.hpp"

namespace vyr_package {

struct Dtype {
  std::string_view name;         // as a binding's dtype names it: "f32"
  std::uint32_t element_size;    // bytes per element
  std::string_view numpy_descr;  // NumPy's array-protocol type string: "<f4"
  // NumPy has no such type (bf16): the elements come as unsigned integers of the same size,
  // holding their bit patterns.
  bool as_bit_patterns;
};

// Every known element type, in a fixed order.
VYR_PACKAGE_API std::span<const Dtype> dtypes();
// The element type named `name`, or nullptr.
VYR_PACKAGE_API const Dtype* find_dtype(std::string_view name);

// A binding's bytes as an array: its element type and shape.
struct ArrayLayout {
  const Dtype* dtype = nullptr;
  std::vector<std::uint64_t> shape;
};

// NumPy refuses arrays of more dimensions.
inline constexpr std::size_t kMaxArrayDimensions = 32;

// The array that `byte_count` bytes of `binding` form. Invalid, naming the binding, when its dtype
// is unknown, its shape's element count overflows or does not match the bytes, or it has more
// than kMaxArrayDimensions dimensions; the caller can still take the bytes as they are.
VYR_PACKAGE_API Result<ArrayLayout> array_layout(const Binding& binding, std::uint64_t byte_count);

}  // namespace vyr_package
