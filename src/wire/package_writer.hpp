#pragma once

// The package writer, shared by Application and BorrowedPackage: the records, and the tiles apart
// from them, as owning records (TileImage) or as segment data the caller lends (TileView).

#include <span>

#include "vyr_package/application.hpp"
#include "vyr_package/view.hpp"
#include "wire/message_writer.hpp"

namespace vyr_package::detail {

// Validates the package (`records.tiles` is not read), builds its message and sends it to
// `output`, returning its size in bytes; nothing is written when it is invalid.
template <class Tile>
Result<std::uint64_t> write_package(const Application& records, std::span<const Tile> tiles,
                                    const MessageOutput& output);
extern template Result<std::uint64_t> write_package(const Application&, std::span<const TileImage>,
                                                    const MessageOutput&);
extern template Result<std::uint64_t> write_package(const Application&, std::span<const TileView>,
                                                    const MessageOutput&);

}  // namespace vyr_package::detail
