// Replaces the global allocation functions of a fuzz target so that the harness can measure the
// heap a read holds at its peak. Sizes come from the C library, so frees need no bookkeeping.

#include "allocation_meter.hpp"

#include <malloc.h>

#include <algorithm>
#include <cstdlib>
#include <new>

namespace {

std::size_t live_bytes = 0;
std::size_t peak_bytes = 0;

void* counted_malloc(std::size_t size) noexcept {
  void* block = std::malloc(size == 0 ? 1 : size);
  if (block == nullptr) return nullptr;
  live_bytes += malloc_usable_size(block);
  peak_bytes = std::max(peak_bytes, live_bytes);
  return block;
}

void counted_free(void* block) noexcept {
  if (block == nullptr) return;
  live_bytes -= malloc_usable_size(block);
  std::free(block);
}

}  // namespace

// Every unaligned form is replaced, so that no block is allocated by one family and freed by
// another (AddressSanitizer checks that).
void* operator new(std::size_t size) {
  if (void* block = counted_malloc(size)) return block;
  throw std::bad_alloc();
}
void* operator new[](std::size_t size) {
  return operator new(size);
}
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
  return counted_malloc(size);
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
  return counted_malloc(size);
}
void operator delete(void* block) noexcept {
  counted_free(block);
}
void operator delete[](void* block) noexcept {
  counted_free(block);
}
void operator delete(void* block, std::size_t) noexcept {
  counted_free(block);
}
void operator delete[](void* block, std::size_t) noexcept {
  counted_free(block);
}
void operator delete(void* block, const std::nothrow_t&) noexcept {
  counted_free(block);
}
void operator delete[](void* block, const std::nothrow_t&) noexcept {
  counted_free(block);
}

AllocationMeter::AllocationMeter() : start_(live_bytes) {
  peak_bytes = live_bytes;
}

std::size_t AllocationMeter::peak() const {
  return peak_bytes - start_;
}

std::size_t AllocationMeter::held() const {
  return live_bytes > start_ ? live_bytes - start_ : 0;
}
