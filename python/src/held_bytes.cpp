#include "held_bytes.hpp"

#include <utility>

namespace vyr_python {
namespace {

// What a memoryview's buffer comes from: the span and the owner of the memory it lies in.
struct HeldBytes {
  std::shared_ptr<const void> keeper;
  std::span<const std::uint8_t> bytes;
};

py::buffer_info export_buffer(const HeldBytes& held) {
  // A buffer's address is never null, even when it is empty.
  static const std::uint8_t empty = 0;
  const std::uint8_t* data = held.bytes.empty() ? &empty : held.bytes.data();
  // Exported read-only, so the const is never cast away in effect.
  return py::buffer_info(const_cast<std::uint8_t*>(data), 1, "B", 1,
                         {static_cast<py::ssize_t>(held.bytes.size())}, {py::ssize_t{1}},
                         /*readonly=*/true);
}

}  // namespace

py::memoryview held_bytes_view(std::span<const std::uint8_t> bytes,
                               std::shared_ptr<const void> keeper) {
  return py::memoryview(py::cast(HeldBytes{std::move(keeper), bytes}));
}

void bind_held_bytes(py::module_& module) {
  py::class_<HeldBytes>(module, "_HeldBytes", py::buffer_protocol(),
                        "The owner of read-only bytes lent to a memoryview.")
      .def_buffer(&export_buffer);
}

}  // namespace vyr_python
