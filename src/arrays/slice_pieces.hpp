#pragma once

// A binding's byte image as consecutive pieces, each either zeros or one slice's bytes, so that
// the image can be written in order without being held: where slices overlap, the later one wins.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "vyr_package/application.hpp"

namespace vyr_package::detail {

struct SlicePiece {
  std::uint64_t file_offset = 0, size = 0;
  std::optional<std::size_t> slice;  // the slice whose bytes these are; none: zeros
};

// The pieces from offset 0 to the binding's extent, in order, with no empty piece and no two
// neighbours from the same source. Precondition: byte_len() succeeds, so no slice's end wraps.
std::vector<SlicePiece> slice_pieces(const Binding& binding);

// The bytes of tile memory that the slices cover, each counted once however many slices read it.
// Precondition: every slice lies inside tile memory, so no end wraps.
std::uint64_t distinct_tile_bytes(const Binding& binding);

}  // namespace vyr_package::detail
