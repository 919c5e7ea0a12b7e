#pragma once

// The differences between two packages, found by walking every field of the records through
// their descriptions, so that a field added to a record is compared without a change here.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <variant>
#include <vector>

#include "vyr_package/application.hpp"
#include "vyr_package/export.hpp"
#include "vyr_package/view.hpp"

namespace vyr_package {

// A compared value: a flag, a number, a text (enumerators by name), or a list of numbers (a shape)
// or of names (the keys of an Order difference). Empty where a difference has no values.
using DiffValue = std::variant<std::monostate, bool, std::uint64_t, std::string,
                               std::vector<std::uint64_t>, std::vector<std::string>>;

// A run of consecutive differing bytes in a compared blob, with the first bytes of each side.
struct ByteRun {
  std::uint64_t offset = 0, length = 0;
  std::vector<std::uint8_t> a, b;  // at most kShownRunBytes of each side, from `offset`
  friend bool operator==(const ByteRun&, const ByteRun&) = default;
};

// Differing runs kept per difference, and bytes shown per run: enough to see a change, bounded
// whatever the blobs hold.
inline constexpr std::size_t kKeptByteRuns = 16;
inline constexpr std::size_t kShownRunBytes = 16;

// Bindings and regions named per changed segment: a segment under a thousand weights would
// otherwise name every one of them, and a package of many such segments would be explained in
// the square of its size.
inline constexpr std::size_t kKeptCovers = 8;

// What changed bytes of a segment's data are, in the package's own terms: a binding whose slices
// lie there, a debug region covering them, or the debug symbol the first of them follows.
struct CoveredItem {
  enum class Kind : std::uint8_t { Input, Output, Weight, Region, Symbol };
  Kind kind = Kind::Input;
  std::string name;
  std::uint32_t physical_tile = 0;  // Region: its tile, kUnboundDebugRegionTile for any tile
  // Bindings count elements of their dtype (bytes when it has none), regions count bytes.
  bool counts_elements = false;
  std::uint64_t differing = 0, total = 0;
  // Bindings: the first differing element's index in the binding's shape (its byte offset, as
  // one number, without a shape). Regions and symbols: the first differing byte's offset from
  // their start.
  std::vector<std::uint64_t> first_index;
  std::uint64_t first_offset = 0;
  friend bool operator==(const CoveredItem&, const CoveredItem&) = default;
};

struct Difference {
  enum class Change : std::uint8_t {
    Value,    // a scalar, text or number list: `a` -> `b`
    Bytes,    // a byte blob; see the counts
    OnlyInA,  // an element of a list that B lacks
    OnlyInB,
    Order,  // the elements both lists hold are in another order: `a` -> `b` are their keys
  };
  // In the JSON form's names, with elements of identity-matched lists named by their identity:
  // tiles[5].segments[0].data, outputs["logits"].shape.
  std::string path;
  Change change = Change::Value;
  DiffValue a, b;  // Value and Order only
  // Bytes only: the two lengths, the bytes compared (the longer length), how many differ and
  // where the first does.
  std::uint64_t a_length = 0, b_length = 0;
  std::uint64_t differing_bytes = 0, compared_bytes = 0, first_offset = 0;
  // Bytes only: how many runs of differing bytes there are, and the first kKeptByteRuns of them.
  std::uint64_t run_count = 0;
  std::vector<ByteRun> runs;
  // A segment's data only: its tile, where offset 0 lies in tile memory, and what the changed bytes
  // are, by A's bindings and debug map (bindings in input, output, weight order, then regions, then
  // the symbol before the first changed byte). Only the first kKeptCovers bindings and regions
  // are kept, then the symbol; `cover_count` counts them all, so `cover_count - covers.size()`
  // are left out.
  bool segment_data = false;
  std::uint32_t physical_tile = 0;
  std::uint64_t address = 0;
  std::vector<CoveredItem> covers;
  std::uint64_t cover_count = 0;

  friend bool operator==(const Difference&, const Difference&) = default;
};

// Every difference, in the order of A's fields and elements, then B's extra elements. Empty
// exactly when the packages are equal.
//
// Tiles and profiling plans are matched by physical tile, bindings, host calls and entry points
// by name, host pages by index and device config writes by offset, so that an insertion is one
// difference rather than a cascade; other lists are compared by position. Byte blobs are compared
// in place, bytes beyond the shorter one reading as zero, as a loader fills them. Matching sorts
// the keys, so no choice of names or numbers makes it slower than n log n.
VYR_PACKAGE_API std::vector<Difference> diff(const Application& a, const Application& b);
// The same differences between packages read in place: segment data is compared where it lies.
VYR_PACKAGE_API std::vector<Difference> diff(const PackageView& a, const PackageView& b);

// The same differences handed to `each` one at a time as they are found, none kept, so that
// printing them needs no memory for the whole list. Returns how many there were.
using DifferenceSink = std::function<void(Difference&&)>;
VYR_PACKAGE_API std::uint64_t for_each_difference(const Application& a, const Application& b,
                                                  const DifferenceSink& each);
VYR_PACKAGE_API std::uint64_t for_each_difference(const PackageView& a, const PackageView& b,
                                                  const DifferenceSink& each);

// "path: detail", one line without its newline: `tiles[3].segments[0].data: 12 of 4096 bytes
// differ, first at offset 0x10`, `outputs["logits"].shape: [10] -> [1, 10]`, `tiles[5]: only in B`.
VYR_PACKAGE_API std::string to_string(const Difference& difference);
// `weight "conv1.w": 3 of 4096 elements differ, first at [0, 2, 7]`,
// `region "logits" on tile 3: 4 of 40 bytes differ, first at offset 0x0`,
// `symbol "conv3x3_u8"+0x10`.
VYR_PACKAGE_API std::string to_string(const CoveredItem& item);
// As `cmp -l` lists bytes, a run at a time: `offset 0x10 (address 0x4c010), 3 bytes: 01 02 03 ->
// 01 ff 03` (the address for a segment's data only; "..." after bytes not kept).
VYR_PACKAGE_API std::string to_string(const ByteRun& run, const Difference& difference);
// "value", "bytes", "only_in_a", "only_in_b", "order".
VYR_PACKAGE_API std::string_view change_name(Difference::Change change);

}  // namespace vyr_package
