#include "output/unfinished_files.hpp"

#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <cstring>

#include "vyr_package/output_file.hpp"

namespace vyr_package {

namespace detail {

namespace {

// A slot holds a path copied before it was published; a handler that reads it only unlinks it,
// and a slot is freed only by the write that claimed it.
constexpr int kSlots = 64;

std::atomic<char*> g_unfinished[kSlots];

char* copy_text(const std::string& text) {
  char* copy = static_cast<char*>(std::malloc(text.size() + 1));
  if (copy) std::memcpy(copy, text.c_str(), text.size() + 1);
  return copy;
}

int claim(char* path) {
  for (int i = 0; i < kSlots && path; ++i) {
    char* expected = nullptr;
    if (g_unfinished[i].compare_exchange_strong(expected, path)) return i;
  }
  std::free(path);
  return -1;  // all taken (or no memory for the name): this file simply goes unguarded
}

}  // namespace

UnfinishedFile::UnfinishedFile(const std::string& path)
    : name_(copy_text(path)), slot_(claim(name_)) {
  if (slot_ < 0) name_ = nullptr;  // claim freed it
}

UnfinishedFile::~UnfinishedFile() {
  if (slot_ >= 0) std::free(g_unfinished[slot_].exchange(nullptr));
}

}  // namespace detail

void remove_unfinished_output_files() noexcept {
  for (auto& slot : detail::g_unfinished) {
    if (const char* path = slot.load()) ::unlink(path);
  }
}

}  // namespace vyr_package
