#pragma once

// Large column buffers are filled once, straight after they are reserved. On Linux each fresh 4 KiB
// page costs a fault; asking for transparent huge pages, as NumPy does for its own large arrays,
// takes one fault per 2 MiB instead. Only a hint: where the kernel declines, nothing changes.

#include <cstddef>
#include <cstdint>
#include <vector>

#if defined(__linux__)
#include <sys/mman.h>
#endif

namespace vyr_package::detail {

// Advises the whole 2 MiB pages inside the vector's reserved storage.
template <class T>
void advise_huge_pages(const std::vector<T>& reserved) {
#if defined(MADV_HUGEPAGE)
  constexpr std::uintptr_t kHugePage = std::uintptr_t{2} << 20;
  const auto begin = reinterpret_cast<std::uintptr_t>(reserved.data());
  const std::uintptr_t end = begin + reserved.capacity() * sizeof(T);
  const std::uintptr_t first = (begin + kHugePage - 1) & ~(kHugePage - 1);
  const std::uintptr_t last = end & ~(kHugePage - 1);
  if (last > first) madvise(reinterpret_cast<void*>(first), last - first, MADV_HUGEPAGE);
#else
  (void)reserved;
#endif
}

}  // namespace vyr_package::detail
