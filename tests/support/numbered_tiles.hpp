#pragma once

// A package whose tile numbers an attacker chose. Header-only: the tests, the fuzz seeds and the
// benchmarks build the same package.

#include <cstdint>

#include "vyr_package/application.hpp"

namespace vyr_test {

// A hash table sized for 65,000 keys has 67,307 buckets (a prime): with the identity hash, tiles
// numbered by multiples of it would all share one bucket.
inline constexpr std::uint32_t kCollidingStride = 67307;

// `tiles` empty tiles numbered 0, stride, 2 x stride, ... (modulo 2^32; distinct for an odd
// stride) and one input binding of `slices` one-byte slices on the first tile, each looked up by
// its tile number.
inline vyr_package::Application numbered_tiles(std::uint32_t tiles, std::uint32_t stride,
                                               std::uint32_t slices) {
  vyr_package::Application app;
  app.tiles.resize(tiles);
  for (std::uint32_t k = 0; k < tiles; ++k) {
    app.tiles[k].physical_tile = k * stride;
    app.tiles[k].entry_point = vyr_package::kTileMemoryBase;
  }
  vyr_package::Binding& input = app.inputs.emplace_back();
  input.name = "input";
  input.dtype = "u8";
  input.shape = {slices};
  input.slices.resize(slices);
  for (std::uint32_t i = 0; i < slices; ++i) {
    input.slices[i] = {
        .tile = 0, .tile_address = vyr_package::kTileMemoryBase, .file_offset = i, .size = 1};
  }
  return app;
}

}  // namespace vyr_test
