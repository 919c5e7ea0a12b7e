// A binding's bytes gathered from tile memory through its slices, touching only the segments the
// slices cover: no tile image is built.

#include <algorithm>
#include <cstring>

#include "arrays/slice_pieces.hpp"
#include "core/checked.hpp"
#include "core/failure.hpp"
#include "core/message_format.hpp"
#include "rules/segment_rules.hpp"
#include "rules/tile_rules.hpp"
#include "vyr_package/tensors.hpp"

namespace vyr_package {

using detail::format_message;
using detail::Hex;

namespace {

constexpr std::string_view kGathering = "gathering a binding's bytes";
// The bounds the header states: bytes of the image per distinct byte of tile memory read, and the
// most handed to a sink at once.
constexpr std::uint64_t kMaxReadsPerTileByte = 16;
constexpr std::uint64_t kPieceBytes = std::uint64_t{256} << 10;

const Binding* find_in(const std::vector<Binding>& bindings, std::string_view name) {
  const auto found = std::find_if(bindings.begin(), bindings.end(),
                                  [&](const Binding& binding) { return binding.name == name; });
  return found == bindings.end() ? nullptr : &*found;
}

PackageError unknown_binding(const Application& metadata, std::string_view name) {
  std::vector<std::string_view> names;
  for (const auto* list : {&metadata.inputs, &metadata.outputs, &metadata.weights}) {
    for (const Binding& binding : *list) names.push_back(binding.name);
  }
  const auto nearest = near_names(name, names);
  std::string hint;
  for (const std::string& near : nearest) hint += (hint.empty() ? "" : ", ") + near;
  return PackageError::invalid(
      hint.empty() ? format_message("no binding named {} among the package's {} bindings", name,
                                    names.size())
                   : format_message("no binding named {}; nearest: {}", name, hint));
}

Result<FoundBinding> find_in_metadata(const Application& metadata, std::string_view name) {
  constexpr std::pair<BindingKind, std::vector<Binding> Application::*> kLists[] = {
      {BindingKind::Input, &Application::inputs},
      {BindingKind::Output, &Application::outputs},
      {BindingKind::Weight, &Application::weights}};
  for (const auto& [kind, list] : kLists) {
    if (const Binding* binding = find_in(metadata.*list, name)) return FoundBinding{kind, binding};
  }
  return unknown_binding(metadata, name);
}

// One segment of a tile as the image places it.
struct PlacedSegment {
  std::uint64_t address, end;
  std::span<const std::uint8_t> data;
};

// A tile's segments sorted by address, with its image's extent.
struct PlacedTile {
  std::uint32_t physical_tile = 0;
  std::uint64_t load_base = 0, image_end = 0;
  std::vector<PlacedSegment> segments;
};

// The same rules as the tile image: segments inside their memory, and (for records built in
// memory, which nothing validated) none overlapping, so that each address has one source.
template <class Tile>
Result<PlacedTile> place_tile(const Tile& tile) {
  PlacedTile placed{.physical_tile = tile.physical_tile};
  if (tile.segments.empty()) return placed;
  placed.load_base = UINT64_MAX;
  for (const auto& segment : tile.segments) {
    const auto end = detail::segment_end(segment);
    if (!end) return std::move(end).error();
    if (segment.data.size() > segment.memory_size)
      return detail::invalid_segment(tile, segment, *end);
    placed.load_base = std::min<std::uint64_t>(placed.load_base, segment.address);
    placed.image_end = std::max<std::uint64_t>(placed.image_end, *end);
    if (segment.memory_size != 0)
      placed.segments.push_back(
          {segment.address, *end, std::span<const std::uint8_t>(segment.data)});
  }
  std::sort(placed.segments.begin(), placed.segments.end(),
            [](const PlacedSegment& x, const PlacedSegment& y) { return x.address < y.address; });
  for (std::size_t i = 1; i < placed.segments.size(); ++i) {
    if (placed.segments[i].address < placed.segments[i - 1].end) {
      return PackageError::invalid(format_message(
          "overlapping segments on tile {}: 0x{}..0x{} and 0x{}..0x{}", tile.physical_tile,
          Hex{placed.segments[i - 1].address}, Hex{placed.segments[i - 1].end},
          Hex{placed.segments[i].address}, Hex{placed.segments[i].end}));
    }
  }
  return placed;
}

// Copies tile memory [address, address + out.size()) into `out`, which is zero where no segment
// data lies.
Result<void> copy_memory(const PlacedTile& tile, std::uint64_t address, std::span<std::uint8_t> out,
                         const detail::DataCopy& copy) {
  const std::uint64_t end = address + out.size();
  std::fill(out.begin(), out.end(), std::uint8_t{0});
  auto segment = std::upper_bound(
      tile.segments.begin(), tile.segments.end(), address,
      [](std::uint64_t wanted, const PlacedSegment& candidate) { return wanted < candidate.end; });
  for (; segment != tile.segments.end() && segment->address < end; ++segment) {
    const std::uint64_t data_end = segment->address + segment->data.size();
    const std::uint64_t from = std::max(address, segment->address);
    const std::uint64_t to = std::min(end, data_end);
    if (from < to) {
      auto copied = copy(segment->data.subspan(from - segment->address, to - from),
                         out.subspan(from - address, to - from));
      if (!copied) return copied;
    }
  }
  return {};
}

// The placed tiles that the binding's slices name, sorted by physical tile.
template <class Tile>
Result<std::vector<PlacedTile>> place_slice_tiles(std::span<const Tile> tiles,
                                                  const Binding& binding) {
  std::vector<std::uint32_t> wanted;
  for (const RegionSlice& slice : binding.slices) wanted.push_back(slice.tile);
  std::sort(wanted.begin(), wanted.end());
  wanted.erase(std::unique(wanted.begin(), wanted.end()), wanted.end());
  std::vector<PlacedTile> placed;
  for (const Tile& tile : tiles) {
    if (!std::binary_search(wanted.begin(), wanted.end(), tile.physical_tile)) continue;
    auto one = place_tile(tile);
    if (!one) return std::move(one).error();
    placed.push_back(std::move(*one));
  }
  std::sort(placed.begin(), placed.end(), [](const PlacedTile& x, const PlacedTile& y) {
    return x.physical_tile < y.physical_tile;
  });
  return placed;
}

const PlacedTile* find_placed(const std::vector<PlacedTile>& placed, std::uint32_t physical_tile) {
  const auto found = std::lower_bound(
      placed.begin(), placed.end(), physical_tile,
      [](const PlacedTile& tile, std::uint32_t wanted) { return tile.physical_tile < wanted; });
  return found != placed.end() && found->physical_tile == physical_tile ? &*found : nullptr;
}

PackageError outside_image(const Binding& binding, std::size_t index, const RegionSlice& slice,
                           const PlacedTile* tile) {
  const std::string where =
      format_message("binding {} slice {} (0x{}..0x{} on tile {})", binding.name, index,
                     Hex{slice.tile_address}, Hex{slice.tile_address + slice.size}, slice.tile);
  if (tile == nullptr) return PackageError::invalid(where + " names a tile the package lacks");
  if (tile->image_end == 0)
    return PackageError::invalid(where + " lies on a tile without segments");
  return PackageError::invalid(format_message("{} lies outside the tile's image 0x{}..0x{}", where,
                                              Hex{tile->load_base}, Hex{tile->image_end}));
}

// What gathering a binding takes: every check made, the pieces of its byte image in order and the
// tile each slice reads from.
struct Gathering {
  FoundBinding found;
  std::uint64_t extent = 0;
  std::vector<detail::SlicePiece> pieces;
  std::vector<PlacedTile> placed;
  std::vector<const PlacedTile*> sources;  // by slice
};

std::uint64_t covered_bytes(const std::vector<detail::SlicePiece>& pieces) {
  std::uint64_t covered = 0;
  for (const detail::SlicePiece& piece : pieces) covered += piece.slice ? piece.size : 0;
  return covered;
}

template <class Tile>
Result<Gathering> plan_gather(const Application& metadata, std::span<const Tile> tiles,
                              std::string_view name) {
  auto found = find_in_metadata(metadata, name);
  if (!found) return std::move(found).error();
  const Binding& binding = *found->binding;
  auto extent = binding.byte_len();
  if (!extent) return std::move(extent).error();
  Gathering gathering{.found = *found, .extent = *extent, .pieces = detail::slice_pieces(binding)};
  const std::uint64_t covered = covered_bytes(gathering.pieces);
  // Padding between slices is natural; a byte image mostly made of it is not, and would let one
  // offset make the gather allocate any amount.
  if (*extent - covered > covered + kTileMemorySize) {
    return PackageError::invalid(
        format_message("binding {}: its slices cover {} of its {} bytes", name, covered, *extent));
  }
  auto placed = place_slice_tiles(tiles, binding);
  if (!placed) return std::move(placed).error();
  gathering.placed = std::move(*placed);
  for (std::size_t i = 0; i < binding.slices.size(); ++i) {
    const RegionSlice& slice = binding.slices[i];
    const PlacedTile* tile = find_placed(gathering.placed, slice.tile);
    // The size is checked first, so that the sum below cannot wrap.
    if (tile == nullptr || tile->image_end == 0 || slice.size > kTileMemorySize ||
        slice.tile_address < tile->load_base || slice.tile_address + slice.size > tile->image_end) {
      return outside_image(binding, i, slice, tile);
    }
    gathering.sources.push_back(tile);
  }
  // Reading the same tile memory for many parts of the image is how a small package would ask
  // for a huge one; a compiler shares memory between parts of a tensor only a few times over.
  const std::uint64_t distinct = detail::distinct_tile_bytes(binding);
  if (covered > kMaxReadsPerTileByte * distinct + kTileMemorySize) {
    return PackageError::invalid(format_message(
        "binding {}: its slices read {} bytes from {} distinct bytes of tile memory, more than "
        "{} times as many plus {}",
        name, covered, distinct, kMaxReadsPerTileByte, kTileMemorySize));
  }
  return gathering;
}

// Hands the byte image to `sink` in order, through one buffer of at most kPieceBytes.
Result<void> stream(const Gathering& gathering, const detail::DataCopy& copy,
                    const ByteSink& sink) {
  const Binding& binding = *gathering.found.binding;
  std::vector<std::uint8_t> buffer(std::min<std::uint64_t>(gathering.extent, kPieceBytes));
  for (const detail::SlicePiece& piece : gathering.pieces) {
    for (std::uint64_t done = 0; done < piece.size;) {
      const auto length = static_cast<std::size_t>(std::min(piece.size - done, kPieceBytes));
      const std::span<std::uint8_t> out(buffer.data(), length);
      if (piece.slice) {
        const RegionSlice& slice = binding.slices[*piece.slice];
        const std::uint64_t address =
            slice.tile_address + (piece.file_offset + done - slice.file_offset);
        auto copied = copy_memory(*gathering.sources[*piece.slice], address, out, copy);
        if (!copied) return copied;
      } else {
        std::fill(out.begin(), out.end(), std::uint8_t{0});
      }
      if (auto taken = sink(out); !taken) return taken;
      done += length;
    }
  }
  return {};
}

template <class Tile>
Result<Tensor> gather(const Application& metadata, std::span<const Tile> tiles,
                      std::string_view name, const detail::DataCopy& copy) {
  auto gathering = plan_gather(metadata, tiles, name);
  if (!gathering) return std::move(gathering).error();
  Tensor tensor{.found = gathering->found};
  tensor.bytes.reserve(gathering->extent);
  auto streamed = stream(*gathering, copy, [&](std::span<const std::uint8_t> piece) {
    tensor.bytes.insert(tensor.bytes.end(), piece.begin(), piece.end());
    return Result<void>();
  });
  if (!streamed) return std::move(streamed).error();
  return tensor;
}

template <class Tile>
Result<FoundBinding> gather_into(const Application& metadata, std::span<const Tile> tiles,
                                 std::string_view name, const detail::DataCopy& copy,
                                 const ByteSink& sink) {
  auto gathering = plan_gather(metadata, tiles, name);
  if (!gathering) return std::move(gathering).error();
  if (auto streamed = stream(*gathering, copy, sink); !streamed) return std::move(streamed).error();
  return gathering->found;
}

}  // namespace

std::string_view binding_kind_name(BindingKind kind) {
  static constexpr std::string_view kNames[] = {"input", "output", "weight"};
  return kNames[static_cast<std::size_t>(kind)];
}

Result<FoundBinding> find_binding(const Application& package, std::string_view name) {
  return detail::memory_guarded(kGathering, [&] { return find_in_metadata(package, name); });
}

Result<FoundBinding> find_binding(const PackageView& package, std::string_view name) {
  if (auto intact = package.check_file(); !intact) return std::move(intact).error();
  return find_binding(package.metadata(), name);
}

Result<Tensor> tensor(const Application& package, std::string_view name) {
  return detail::memory_guarded(kGathering, [&] {
    return gather(package, std::span<const TileImage>(package.tiles), name, {});
  });
}

Result<Tensor> tensor(const PackageView& package, std::string_view name) {
  // Finding the binding builds the plans' records from the view's bytes on the first call.
  if (auto intact = package.check_file(); !intact) return std::move(intact).error();
  return detail::memory_guarded(kGathering, [&] {
    return gather(package.metadata(), package.tiles(), name, detail::DataCopy(package));
  });
}

Result<FoundBinding> write_tensor(const Application& package, std::string_view name,
                                  const ByteSink& sink) {
  return detail::memory_guarded(kGathering, [&] {
    return gather_into(package, std::span<const TileImage>(package.tiles), name, {}, sink);
  });
}

Result<FoundBinding> write_tensor(const PackageView& package, std::string_view name,
                                  const ByteSink& sink) {
  if (auto intact = package.check_file(); !intact) return std::move(intact).error();
  return detail::memory_guarded(kGathering, [&] {
    return gather_into(package.metadata(), package.tiles(), name, detail::DataCopy(package), sink);
  });
}

}  // namespace vyr_package
