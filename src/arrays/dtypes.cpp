// The element types the front-ends turn bindings into arrays of, and the one rule for when a
// binding's bytes form its array.

#include "vyr_package/dtypes.hpp"

#include <array>
#include <string>

#include "core/checked.hpp"
#include "core/message_format.hpp"

namespace vyr_package {

namespace {

// The table's order is the order known_names lists the names in. bf16 shares its third field with
// u16 and is the only entry whose flag is true.
constexpr std::array<Dtype, 12> kDtypes = {{
    {"u8", 1, "|u1", false},
    {"i8", 1, "|i1", false},
    {"u16", 2, "<u2", false},
    {"i16", 2, "<i2", false},
    {"u32", 4, "<u4", false},
    {"i32", 4, "<i4", false},
    {"u64", 8, "<u8", false},
    {"i64", 8, "<i8", false},
    {"f16", 2, "<f2", false},
    {"f32", 4, "<f4", false},
    {"f64", 8, "<f8", false},
    {"bf16", 2, "<u2", true},
}};

// Joins the names with single spaces, giving "u8 i8 u16 ...". The separator is added only once the
// text is non-empty, so there is no leading space.
std::string known_names() {
  std::string names;
  for (const Dtype& dtype : kDtypes) {
    if (!names.empty()) names += ' ';
    names += dtype.name;
  }
  return names;
}

// Shape {2, 3} becomes "[2, 3]", and an empty shape becomes "[]".
std::string shape_text(const std::vector<std::uint32_t>& shape) {
  std::string text = "[";
  for (std::size_t i = 0; i < shape.size(); ++i) {
    if (i > 0) text += ", ";
    text += std::to_string(shape[i]);
  }
  return text + "]";
}

// The element count, or none beyond what an array can index (2^63 - 1).
std::optional<std::uint64_t> element_count(const std::vector<std::uint32_t>& shape) {
  // Starting at 1 makes an empty shape count as one element. Any zero extent makes the count 0.
  std::uint64_t count = 1;
  for (const std::uint32_t extent : shape) {
    const auto product = detail::checked_mul(count, std::uint64_t{extent});
    // A uint64 wrap and a product above INT64_MAX are both refused. For example, {4294967295,
    // 4294967295} fits in uint64 but exceeds INT64_MAX, so it yields none.
    if (!product || *product > INT64_MAX) return std::nullopt;
    count = *product;
  }
  return count;
}

}  // namespace

std::span<const Dtype> dtypes() {
  return kDtypes;
}

// A linear, exact and case-sensitive match. The pointer refers into the static table, so it never
// dangles.
const Dtype* find_dtype(std::string_view name) {
  for (const Dtype& dtype : kDtypes) {
    if (dtype.name == name) return &dtype;
  }
  return nullptr;
}

// The checks run in order: known dtype, then dimension count, then byte size. The first failure
// decides the message.
Result<ArrayLayout> array_layout(const Binding& binding, std::uint64_t byte_count) {
  using detail::format_message;
  const Dtype* dtype = find_dtype(binding.dtype);
  if (dtype == nullptr) {
    return PackageError::invalid(
        format_message("binding {}: dtype \"{}\" has no array type (known: {})", binding.name,
                       binding.dtype, known_names()));
  }
  if (binding.shape.size() > kMaxArrayDimensions) {
    return PackageError::invalid(
        format_message("binding {}: shape has {} dimensions, more than the {} an array can have",
                       binding.name, binding.shape.size(), kMaxArrayDimensions));
  }
  const auto count = element_count(binding.shape);
  const auto needed =
      count ? detail::checked_mul(*count, std::uint64_t{dtype->element_size}) : std::nullopt;
  // An overflowing count or byte total is reported as a mismatch. The size must match exactly:
  // shape {3, 4} of f32 needs 12 × 4 = 48 bytes, so 47 or 49 fails.
  if (!needed || *needed != byte_count) {
    return PackageError::invalid(
        format_message("binding {}: shape {} of {} does not match its {} bytes", binding.name,
                       shape_text(binding.shape), binding.dtype, byte_count));
  }
  // Widens each uint32 extent to uint64.
  return ArrayLayout{dtype, std::vector<std::uint64_t>(binding.shape.begin(), binding.shape.end())};
}

}  // namespace vyr_package
