#pragma once

// The differences between two packages, found by walking every field of the records through
// their descriptions, so that a field added to a record is compared without a change here.

#include <cstdint>
#include <string>
#include <variant>
#include <vector>

#include "vyr_package/application.hpp"
#include "vyr_package/export.hpp"
#include "vyr_package/view.hpp"

namespace vyr_package {

// A compared value: a flag, a number, a text (enumerators by name), or a list of numbers (a shape) or of
// names (the keys of an Order difference). Empty where a difference has no values.
using DiffValue = std::variant<std::monostate, bool, std::uint64_t, std::string,
                               std::vector<std::uint64_t>, std::vector<std::string>>;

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

// "path: detail", one line without its newline: `tiles[3].segments[0].data: 12 of 4096 bytes
// differ, first at offset 0x10`, `outputs["logits"].shape: [10] -> [1, 10]`, `tiles[5]: only in B`.
VYR_PACKAGE_API std::string to_string(const Difference& difference);
// "value", "bytes", "only_in_a", "only_in_b", "order".
VYR_PACKAGE_API std::string_view change_name(Difference::Change change);

}  // namespace vyr_package
