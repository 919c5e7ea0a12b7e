#pragma once

// The package reader, shared by Application::read and PackageView: the records, and the tiles
// apart from them, as owning records (TileImage) or as views into the message (TileView). With
// TileView the profiling plans are only checked in place and the records' plans stay empty; either
// way `plan_checks` keeps what validation needs of the plans.

#include <type_traits>
#include <vector>

#include "vyr_package/application.hpp"
#include "vyr_package/view.hpp"
#include "wire/message_frame.hpp"
#include "wire/plan_views.hpp"

namespace vyr_package::detail {

template <class Tile>
struct PackageParts {
  Application records;  // every field but `tiles`, which stays empty
  std::vector<Tile> tiles;
  std::vector<PlanCheck> plan_checks;
};

template <class Tile>
inline constexpr bool kReadsInPlace = std::is_same_v<Tile, TileView>;

// Decodes a framed package, checks its header, validates it and logs it as read. TileView's
// segment data refers into `framed`'s segments, which must outlive it.
template <class Tile>
Result<PackageParts<Tile>> read_package_parts(const FramedMessage& framed);
extern template Result<PackageParts<TileImage>> read_package_parts(const FramedMessage&);
extern template Result<PackageParts<TileView>> read_package_parts(const FramedMessage&);

}  // namespace vyr_package::detail
