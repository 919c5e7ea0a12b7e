#pragma once

// Heap bytes held through the library's own allocations (operator new), measured from the moment
// a meter is made.

#include <cstddef>

class AllocationMeter {
 public:
  AllocationMeter();
  // The most held at once since the meter was made, above what was held then.
  std::size_t peak() const;
  // What is held now above what was held then.
  std::size_t held() const;

 private:
  std::size_t start_;
};
