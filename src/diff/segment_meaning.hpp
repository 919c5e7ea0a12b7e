#pragma once

// Changed bytes of a segment's data named in the package's terms: the bindings whose slices lie
// on them, the debug regions that cover them and the debug symbol the first one follows.

#include <cstdint>
#include <span>
#include <vector>

#include "vyr_package/application.hpp"
#include "vyr_package/diff.hpp"

namespace vyr_package::detail {

// Consecutive differing bytes, [offset, offset + length) in the segment's data.
struct DifferingRun {
  std::uint64_t offset, length;
};

class SegmentMeanings {
 public:
  // `metadata` (its bindings and debug map) must outlive this.
  explicit SegmentMeanings(const Application& metadata) : metadata_(metadata) {}

  // What the runs, sorted by offset, of a segment at `address` on `physical_tile` cover.
  std::vector<CoveredItem> explain(std::uint32_t physical_tile, std::uint64_t address,
                                   std::span<const DifferingRun> runs);

 private:
  // One binding slice or debug region, by tile and address, with what it belongs to.
  struct Place {
    std::uint32_t tile;
    std::uint64_t start, end;
    std::size_t owner;          // into owners_
    std::uint64_t file_offset;  // slices: where the slice starts in the binding's byte image
    friend bool operator<(const Place& x, const Place& y) {
      return x.tile != y.tile ? x.tile < y.tile : x.start < y.start;
    }
  };
  void index();

  const Application& metadata_;
  bool indexed_ = false;
  std::vector<CoveredItem> owners_;                 // a template item per binding and region
  std::vector<std::uint64_t> element_size_;         // per owner: 1 for regions and untyped bindings
  std::vector<std::vector<std::uint64_t>> shapes_;  // per owner: the shape to unravel with
  std::vector<Place> places_;                       // sorted
  std::vector<std::pair<std::uint64_t, std::size_t>> symbols_;  // (address, index), sorted
};

}  // namespace vyr_package::detail
