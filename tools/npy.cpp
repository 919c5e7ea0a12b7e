#include "npy.hpp"

#include <array>
#include <optional>

#include "package_facts.hpp"
#include "tool_error.hpp"

namespace vyr_tool {

namespace {

struct NumpyType {
  std::string_view dtype;
  std::string_view descr;  // NumPy's array-protocol type string
  std::uint64_t size;
};

constexpr std::array<NumpyType, 11> kTypes = {{{"u8", "|u1", 1},
                                               {"i8", "|i1", 1},
                                               {"u16", "<u2", 2},
                                               {"i16", "<i2", 2},
                                               {"u32", "<u4", 4},
                                               {"i32", "<i4", 4},
                                               {"u64", "<u8", 8},
                                               {"i64", "<i8", 8},
                                               {"f16", "<f2", 2},
                                               {"f32", "<f4", 4},
                                               {"f64", "<f8", 8}}};

const NumpyType* numpy_type(std::string_view dtype) {
  for (const NumpyType& type : kTypes) {
    if (type.dtype == dtype) return &type;
  }
  return nullptr;
}

// The number of elements, or none when it does not fit in 64 bits.
std::optional<std::uint64_t> element_count(const std::vector<std::uint32_t>& shape) {
  std::uint64_t count = 1;
  for (std::uint32_t dimension : shape) {
    if (__builtin_mul_overflow(count, dimension, &count)) return std::nullopt;
  }
  return count;
}

// Python's tuple syntax: "()", "(10,)", "(2, 3)".
std::string shape_tuple(const std::vector<std::uint32_t>& shape) {
  const std::string list = list_text(shape);
  const std::string_view inside = std::string_view(list).substr(1, list.size() - 2);
  std::string tuple = "(";
  tuple.append(inside).append(shape.size() == 1 ? ",)" : ")");
  return tuple;
}

}  // namespace

std::vector<std::uint8_t> npy_file(std::span<const std::uint8_t> data, const std::string& name,
                                   const std::string& dtype,
                                   const std::vector<std::uint32_t>& shape) {
  const std::string raw_hint = "; --format raw writes its bytes as they are";
  const NumpyType* type = numpy_type(dtype);
  if (type == nullptr) {
    throw ToolError("output " + name + ": dtype \"" + dtype +
                    "\" has no NumPy equivalent (u8 i8 u16 i16 u32 i32 u64 i64 f16 f32 f64)" +
                    raw_hint);
  }
  const auto count = element_count(shape);
  if (!count || *count > data.size() / type->size || *count * type->size != data.size()) {
    throw ToolError("output " + name + ": shape " + list_text(shape) + " of " + dtype +
                    " does not match its " + std::to_string(data.size()) + " bytes" + raw_hint);
  }
  std::string header = "{'descr': '" + std::string(type->descr) +
                       "', 'fortran_order': False, 'shape': " + shape_tuple(shape) + ", }";
  // Magic, version, header length, header: padded with spaces and a newline so that the data
  // starts on a 64-byte boundary, as NumPy itself writes it.
  constexpr std::size_t kPreamble = 10;
  const std::size_t padded = (kPreamble + header.size() + 1 + 63) / 64 * 64 - kPreamble;
  if (padded > 0xffff) {
    throw ToolError("output " + name + ": shape " + list_text(shape) +
                    " has too many dimensions for a .npy header" + raw_hint);
  }
  header.append(padded - header.size() - 1, ' ');
  header += '\n';
  std::vector<std::uint8_t> file = {0x93,
                                    'N',
                                    'U',
                                    'M',
                                    'P',
                                    'Y',
                                    1,
                                    0,
                                    static_cast<std::uint8_t>(padded & 0xff),
                                    static_cast<std::uint8_t>(padded >> 8)};
  file.reserve(kPreamble + padded + data.size());
  file.insert(file.end(), header.begin(), header.end());
  file.insert(file.end(), data.begin(), data.end());
  return file;
}

}  // namespace vyr_tool
