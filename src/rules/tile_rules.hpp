#pragma once

// The tile image rules, written once for the records (TileImage, whose segments own their data)
// and for views (TileView, whose segments' data lies in the package's bytes). Only a segment's
// `data` differs between the two, and the rules read it as a contiguous range.

#include <cstdint>
#include <cstring>
#include <optional>
#include <span>
#include <vector>

#include "vyr_package/application.hpp"
#include "vyr_package/view.hpp"

namespace vyr_package::detail {

// How segment data is copied out: through the view it lies in (which reads a mapped file safely),
// or, for records, which own their data, with memcpy.
class DataCopy {
 public:
  DataCopy() = default;
  explicit DataCopy(const PackageView& view) : view_(&view) {}
  Result<void> operator()(std::span<const std::uint8_t> data, std::span<std::uint8_t> out) const {
    if (view_ != nullptr) return view_->copy_data(data, out);
    if (!data.empty()) std::memcpy(out.data(), data.data(), data.size());
    return {};
  }

 private:
  const PackageView* view_ = nullptr;
};

template <class Tile>
Result<TileGeometry> tile_geometry(std::span<const Tile> tiles, std::uint32_t physical_tile);

// Fills `image`, whose size must be the image size, copying each data byte once.
template <class Tile>
Result<void> tile_image_into(std::span<const Tile> tiles, std::uint32_t physical_tile,
                             std::span<std::uint8_t> image, const DataCopy& copy = {});

template <class Tile>
Result<std::vector<std::uint8_t>> tile_image(std::span<const Tile> tiles,
                                             std::uint32_t physical_tile,
                                             const DataCopy& copy = {});

// The data of the tile's one segment that is its whole image, or none when the image has gaps or
// a zero-filled tail and must be built; failures as tile_geometry's.
Result<std::optional<std::span<const std::uint8_t>>> image_in_one_segment(
    std::span<const TileView> tiles, std::uint32_t physical_tile);

extern template Result<TileGeometry> tile_geometry(std::span<const TileImage>, std::uint32_t);
extern template Result<void> tile_image_into(std::span<const TileImage>, std::uint32_t,
                                             std::span<std::uint8_t>, const DataCopy&);
extern template Result<std::vector<std::uint8_t>> tile_image(std::span<const TileImage>,
                                                             std::uint32_t, const DataCopy&);
extern template Result<TileGeometry> tile_geometry(std::span<const TileView>, std::uint32_t);
extern template Result<void> tile_image_into(std::span<const TileView>, std::uint32_t,
                                             std::span<std::uint8_t>, const DataCopy&);
extern template Result<std::vector<std::uint8_t>> tile_image(std::span<const TileView>,
                                                             std::uint32_t, const DataCopy&);

}  // namespace vyr_package::detail
