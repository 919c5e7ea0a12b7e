#include "npy.hpp"

#include <string>

#include "tool_error.hpp"
#include "vyr_package/dtypes.hpp"

namespace vyr_tool {

namespace {

// Python's tuple syntax: "()", "(10,)", "(2, 3)".
std::string shape_tuple(const std::vector<std::uint64_t>& shape) {
  std::string tuple = "(";
  for (std::size_t i = 0; i < shape.size(); ++i)
    tuple += (i ? ", " : "") + std::to_string(shape[i]);
  return tuple + (shape.size() == 1 ? ",)" : ")");
}

}  // namespace

std::vector<std::uint8_t> npy_header(std::uint64_t data_size, const vyr_package::Binding& binding) {
  const auto layout = vyr_package::array_layout(binding, data_size);
  if (!layout)
    throw ToolError(layout.error().message() + "; --format raw writes its bytes as they are");
  std::string header = "{'descr': '" + std::string(layout->dtype->numpy_descr) +
                       "', 'fortran_order': False, 'shape': " + shape_tuple(layout->shape) + ", }";
  // Magic, version, header length, header: padded with spaces and a newline so that the data
  // starts on a 64-byte boundary, as NumPy itself writes it. At most 32 dimensions of at most
  // 20 digits each keep the header far below version 1.0's 65,535 bytes.
  constexpr std::size_t kPreamble = 10;
  const std::size_t padded = (kPreamble + header.size() + 1 + 63) / 64 * 64 - kPreamble;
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
  // Reserved first: growing from the preamble's 10 bytes, g++ 12 at -O2 warns falsely
  // (-Warray-bounds) about the move.
  file.reserve(kPreamble + padded);
  file.insert(file.end(), header.begin(), header.end());
  return file;
}

std::vector<std::uint8_t> npy_file(std::span<const std::uint8_t> data,
                                   const vyr_package::Binding& binding) {
  std::vector<std::uint8_t> file = npy_header(data.size(), binding);
  file.insert(file.end(), data.begin(), data.end());
  return file;
}

}  // namespace vyr_tool
