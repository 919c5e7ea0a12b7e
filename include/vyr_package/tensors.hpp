#pragma once

// A binding's values read from the package itself: its slices say where each piece of its byte
// image lies in tile memory, so the bytes are gathered from the tile images without building them.
// Weights are the usual reason (a loader maintainer checking what the compiler stored), but any
// binding can be gathered: an input or output shows what its memory holds at load time.
//
// A gather is bounded by what the package holds, so that a small package cannot ask for a huge
// image. Its byte image is refused when it is mostly padding (more bytes no slice covers than
// bytes covered, plus one tile window), or when its slices read the same tile memory over and
// over (more than 16 bytes of the image per distinct byte of tile memory read, plus one tile
// window): so it is at most 32 times the tile memory its slices read plus three tile windows, and
// that memory is at most the images of the tiles they name. Both refusals name the binding and
// the figures. write_tensor hands the image over in pieces instead of holding it.

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "vyr_package/application.hpp"
#include "vyr_package/export.hpp"
#include "vyr_package/output_file.hpp"
#include "vyr_package/result.hpp"
#include "vyr_package/view.hpp"

namespace vyr_package {

enum class BindingKind : std::uint8_t { Input, Output, Weight };

// "input", "output", "weight".
VYR_PACKAGE_API std::string_view binding_kind_name(BindingKind kind);

// A binding found by name among the inputs, outputs and weights (names are unique across them).
struct VYR_PACKAGE_API FoundBinding {
  BindingKind kind = BindingKind::Input;
  const Binding* binding = nullptr;  // into the package it was found in
};

// A binding's byte image as the tiles hold it at load time, `byte_len()` bytes long: each slice's
// bytes come from its tile's image (segment data, then zeros for the rest of a segment's memory
// and for gaps between segments), and bytes of the image that no slice covers are zero. Where
// slices overlap, the later one wins. Take it as an array with array_layout(*binding, size).
struct VYR_PACKAGE_API Tensor {
  FoundBinding found;
  std::vector<std::uint8_t> bytes;
};

// The binding named `name`. An unknown name is Invalid, listing the names nearest to it.
VYR_PACKAGE_API Result<FoundBinding> find_binding(const Application& package,
                                                  std::string_view name);
VYR_PACKAGE_API Result<FoundBinding> find_binding(const PackageView& package,
                                                  std::string_view name);

// The binding's bytes, gathered through its slices. Invalid when the name is unknown, when a
// slice lies outside its tile's image (below its load base, past its end, or on a tile without
// segments), or when the image breaks the bounds above (offsets or repeats no compiler writes).
VYR_PACKAGE_API Result<Tensor> tensor(const Application& package, std::string_view name);
VYR_PACKAGE_API Result<Tensor> tensor(const PackageView& package, std::string_view name);

// The same bytes handed to `sink` in order, in pieces of at most 256 KiB, holding none of them
// beyond the piece: for writing a large binding to a file. Every check is made before the first
// piece; after it, only reading a view's file that changed meanwhile, or the sink, can fail, and
// the sink's error is returned as it is. The result is the binding found.
VYR_PACKAGE_API Result<FoundBinding> write_tensor(const Application& package, std::string_view name,
                                                  const ByteSink& sink);
VYR_PACKAGE_API Result<FoundBinding> write_tensor(const PackageView& package, std::string_view name,
                                                  const ByteSink& sink);

// Up to `limit` of `candidates` nearest to `name` by edit distance, nearest first; only names
// close enough to be a plausible misspelling (or holding `name` whole) are given.
VYR_PACKAGE_API std::vector<std::string> near_names(std::string_view name,
                                                    std::span<const std::string_view> candidates,
                                                    std::size_t limit = 5);

}  // namespace vyr_package
