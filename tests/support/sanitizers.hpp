#pragma once

// Whether this test program runs under AddressSanitizer, whose shadow memory fits no address-space
// or data limit and whose allocator aborts, rather than throwing, when an allocation fails.

namespace vyr_test {

constexpr bool address_sanitized() {
#if defined(__SANITIZE_ADDRESS__)
  return true;
#elif defined(__has_feature)
  return __has_feature(address_sanitizer);
#else
  return false;
#endif
}

}  // namespace vyr_test
