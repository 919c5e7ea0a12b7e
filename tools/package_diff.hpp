#pragma once

// The semantic differences between two packages, found by walking every field of the records
// through their descriptions, so that a field added to a record is compared without a change here.

#include <nlohmann/json.hpp>

#include <cstdint>
#include <string>
#include <vector>

#include "vyr_package/application.hpp"
#include "vyr_package/view.hpp"

namespace vyr_tool {

struct Difference {
  enum class Change {
    Value,    // a scalar, text or number list: `a` -> `b`
    Bytes,    // a byte blob; see the counts
    OnlyInA,  // an element of a list that B lacks
    OnlyInB,
    Order,  // the elements both lists hold are in another order: `a` -> `b` are their keys
  };
  // In the JSON form's names, with elements of identity-matched lists named by their identity:
  // tiles[5].segments[0].data, outputs["logits"].shape.
  std::string path;
  Change change;
  nlohmann::ordered_json a, b;  // Value and Order: the two values; Bytes: the two lengths
  std::uint64_t differing_bytes = 0, compared_bytes = 0, first_offset = 0;  // Bytes only
};

// Every difference, in the order of A's fields and elements, then B's extra elements. Empty
// exactly when the packages are equal.
//
// Tiles and profiling plans are matched by physical tile, bindings, host calls and entry points
// by name, host pages by index and device config writes by offset, so that an insertion is one
// difference rather than a cascade; other lists are compared by position. Byte blobs are compared
// in place, bytes beyond the shorter one reading as zero, as a loader fills them.
std::vector<Difference> diff_packages(const vyr_package::Application& a,
                                      const vyr_package::Application& b);
// The same differences, between packages read in place: segment data is compared where it lies.
std::vector<Difference> diff_packages(const vyr_package::PackageView& a,
                                      const vyr_package::PackageView& b);

// "path: detail", one line without its newline.
std::string difference_text(const Difference& difference);
nlohmann::ordered_json difference_json(const Difference& difference);

}  // namespace vyr_tool
