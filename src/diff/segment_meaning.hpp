#pragma once

// Changed bytes of a segment's data named in the package's terms: the bindings whose slices lie
// on them, the debug regions that cover them and the debug symbol the first one follows. Only the
// first kKeptCovers bindings and regions are tallied, the others merely counted, so that a
// segment under many bindings costs an item per binding counted, not a tally.

#include <cstdint>
#include <optional>
#include <span>
#include <utility>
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

  // Sets `difference.covers` and `cover_count` to what the runs, sorted by offset, of a segment
  // at `address` on `physical_tile` cover.
  void explain(std::uint32_t physical_tile, std::uint64_t address,
               std::span<const DifferingRun> runs, Difference& difference);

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
  // The positions [first, last) in places_ of the places on `tile`.
  std::pair<std::size_t, std::size_t> places_on(std::uint32_t tile) const;
  // Calls `visit(place, run)` for each place on the segment's tile or on no single tile that a
  // run lies on, with the first such run.
  template <class Visit>
  void each_covered_place(std::uint32_t physical_tile, std::uint64_t address,
                          std::span<const DifferingRun> runs, Visit visit) const;
  // The owners, in order, of the places on the segment's tile or on no single tile that some
  // run lies on.
  std::vector<std::size_t> covering_owners(std::uint32_t physical_tile, std::uint64_t address,
                                           std::span<const DifferingRun> runs) const;
  // The bindings and regions among `owners` with their differing elements or bytes counted.
  std::vector<CoveredItem> tallied(std::span<const std::size_t> owners, std::uint32_t physical_tile,
                                   std::uint64_t address, std::span<const DifferingRun> runs) const;
  // The symbol at or before the first changed byte, if it lies in the segment.
  std::optional<CoveredItem> symbol_before(std::uint64_t address, std::uint64_t changed) const;

  const Application& metadata_;
  bool indexed_ = false;
  std::vector<CoveredItem> owners_;                 // a template item per binding and region
  std::vector<std::uint64_t> element_size_;         // per owner: 1 for regions and untyped bindings
  std::vector<std::vector<std::uint64_t>> shapes_;  // per owner: the shape to unravel with
  std::vector<Place> places_;                       // sorted
  // Per place: the furthest end of it and the places before it on its tile, so that a search for
  // the places on some bytes stops at the first place that no earlier one reaches past.
  std::vector<std::uint64_t> reach_;
  std::vector<std::pair<std::uint64_t, std::size_t>> symbols_;  // (address, index), sorted
};

}  // namespace vyr_package::detail
