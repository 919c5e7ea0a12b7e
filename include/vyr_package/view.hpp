#pragma once

// A package read in place: the metadata as ordinary records, the segment data as spans into the
// package's bytes, which are never copied. A loader opens a file of hundreds of megabytes, checks
// it and streams each tile's image to the device while only the image being built is in memory.
//
// A mapped file that another process truncates while it is mapped makes this process fault
// (SIGBUS) when it touches a page past the new end; every reader of mapped files shares this. The
// calls that copy segment data (tile images, tensors, to_application) read a mapped file through
// its descriptor instead, and fail with an Io error "<path>: changed while being read"; those that
// read the plans in place check the file's length first (check_file). The spans handed out
// (segment data, tile_image_span, plans) carry the risk: read them only while nobody shortens the
// file, or open it with ReadMode::Copy.

#include <cstdint>
#include <filesystem>
#include <memory>
#include <span>
#include <string_view>
#include <type_traits>
#include <vector>

#include "vyr_package/application.hpp"
#include "vyr_package/input.hpp"
#include "vyr_package/plan_view.hpp"
#include "vyr_package/result.hpp"

namespace vyr_package {

// A segment whose data lies in the package's bytes.
struct VYR_PACKAGE_API SegmentView {
  std::uint32_t address = 0;
  std::uint32_t memory_size = 0;
  std::span<const std::uint8_t> data;
  std::uint32_t flags = 0;
  // Where `data` starts in the package's bytes (the file, for PackageView::open); 0 for empty data
  // and for segments a caller builds. Files this library writes place data of at least 64 KiB at
  // a multiple of 4096, so a loader can hand it to a device straight from the mapped file. Not a
  // field of the package (equal packages may place it differently), so not described.
  std::uint64_t file_offset = 0;

  // The fields of Segment, under the same names.
  friend constexpr auto describe(const SegmentView*) {
    return describe_record("SegmentView", make_field("address", &SegmentView::address),
                           make_field("memory_size", &SegmentView::memory_size),
                           make_field("data", &SegmentView::data),
                           make_field("flags", &SegmentView::flags));
  }
};

// A tile whose segments' data lies in the package's bytes.
struct VYR_PACKAGE_API TileView {
  std::uint32_t physical_tile = 0;
  std::uint32_t entry_point = 0;
  std::uint32_t command_address = 0;
  std::uint32_t diagnostic_address = 0;
  std::vector<SegmentView> segments;

  // The fields of TileImage, under the same names.
  friend constexpr auto describe(const TileView*) {
    return describe_record("TileView", make_field("physical_tile", &TileView::physical_tile),
                           make_field("entry_point", &TileView::entry_point),
                           make_field("command_address", &TileView::command_address),
                           make_field("diagnostic_address", &TileView::diagnostic_address),
                           make_field("segments", &TileView::segments));
  }
};

// A tile's image as PackageView::tile_image_span hands it out: where one segment's data is the
// whole image (no gap, no zero-filled tail), a span into the package's bytes, nothing copied;
// otherwise an image built as tile_image builds it. `bytes` lives as long as the view and this.
class VYR_PACKAGE_API TileImageSpan {
 public:
  static TileImageSpan in_package(std::span<const std::uint8_t> bytes);
  static TileImageSpan built(std::vector<std::uint8_t> image);

  std::span<const std::uint8_t> bytes() const { return copied_ ? built_ : in_package_; }
  // Whether the image had to be built, a copy of the package's bytes.
  bool copied() const { return copied_; }

 private:
  std::span<const std::uint8_t> in_package_;
  std::vector<std::uint8_t> built_;
  bool copied_ = false;
};

// Movable, not copyable. Every result it hands out (spans, references, string views) lives as
// long as the view, and, for `read`, as long as the bytes it was read from.
class VYR_PACKAGE_API PackageView {
 public:
  // Opens the file as InputFile::open_message does (mapped, or with ReadMode::Copy read into
  // memory; "-" is standard input) and reads it as `read` does; the view owns the file's bytes.
  // Failing to open, map or read the file is an Io error naming the path.
  static Result<PackageView> open(const std::filesystem::path& file, ReadMode mode = ReadMode::Map);
  // Reads one package message from the start of `bytes`, which must outlive the view; nothing is
  // copied when they are word-aligned. Success, failure and log events are exactly those of
  // Application::read on the same bytes.
  static Result<PackageView> read(std::span<const std::uint8_t> bytes);

  PackageView(PackageView&&) noexcept;
  PackageView& operator=(PackageView&&) noexcept;
  PackageView(const PackageView&) = delete;
  PackageView& operator=(const PackageView&) = delete;
  ~PackageView();

  // Every record of the package but its tiles, which are `tiles()`: the metadata's `tiles` list
  // is empty. For code that walks the records' fields generically. The plans' records in it (and
  // in `profile_tiles()`) are built on the first call of either, from `profile_plans()`; that
  // call throws BadResultAccess holding the error when memory runs out or when the plans' bytes
  // no longer decode (bytes that `read`'s caller changed meanwhile).
  const Application& metadata() const;

  std::string_view compiler_version() const;
  std::span<const TileView> tiles() const;
  std::span<const Binding> inputs() const;
  std::span<const Binding> outputs() const;
  std::span<const Binding> weights() const;
  const HostExchange& host_exchange() const;
  std::span<const EntryPoint> entry_points() const;
  std::span<const DeviceConfigWrite> device_config_writes() const;
  std::span<const TileProfilePlan> profile_tiles() const;
  // The profiling plans in place, read and checked with the package but never copied into
  // records: what a reader of hundreds of thousands of steps walks.
  std::span<const TileProfilePlanView> profile_plans() const;
  std::span<const DebugSymbol> debug_symbols() const;
  std::span<const DebugRegion> debug_regions() const;

  // For a view of a mapped file, an Io error "<path>: changed while being read" once the file is
  // shorter than when it was opened (reading the view's spans in place would fault); success
  // otherwise, and always for a view of bytes in memory. profile_report and to_application check
  // this themselves; a caller walking profile_plans() or metadata() can check it first.
  Result<void> check_file() const;
  // Copies `data`, a range of the view's bytes (a segment's data), into `out`, as long: a mapped
  // file's bytes through its descriptor, failing as check_file does rather than faulting.
  Result<void> copy_data(std::span<const std::uint8_t> data, std::span<std::uint8_t> out) const;

  // As the Application operations of the same names.
  Result<TileGeometry> tile_geometry(std::uint32_t physical_tile) const;
  Result<std::vector<std::uint8_t>> tile_image(std::uint32_t physical_tile) const;
  // Writes the image into `image`, whose size must be the image size (Invalid otherwise); each
  // data byte is copied once and only the gaps between segments are zeroed.
  Result<void> tile_image_into(std::uint32_t physical_tile, std::span<std::uint8_t> image) const;
  // The image without a copy where the package holds it whole (every tile of a package whose
  // tiles are each one segment filling its image), built otherwise; the result says which.
  Result<TileImageSpan> tile_image_span(std::uint32_t physical_tile) const;
  Result<OutputBinding> output_binding(std::string_view name) const;
  Result<std::span<const std::uint8_t>> output_bytes(
      std::string_view name, std::span<const std::uint8_t> run_output) const;
  Result<std::uint64_t> run_output_size() const;
  Result<ProfileReport> profile_report(std::span<const std::uint8_t> output,
                                       std::uint64_t clock_hz) const;

  // The owning records, equal to Application::read of the same bytes.
  Result<Application> to_application() const;

 private:
  struct State;
  explicit PackageView(std::unique_ptr<State> state);
  void record_plans() const;
  static Result<PackageView> read_into(std::unique_ptr<State> state,
                                       std::span<const std::uint8_t> bytes);
  std::unique_ptr<State> state_;
};

// The value of one of Application's fields in a view: the view's tiles for `tiles`, the metadata's
// records for the rest. Code that walks every field of a package walks a view through this:
//
//   for_each_field<Application>([&](const auto& field) { use(field.name, view_field(view, field));
//   });
template <class Type>
decltype(auto) view_field(const PackageView& view, const Field<Application, Type>& field) {
  if constexpr (std::is_same_v<Type, std::vector<TileImage>>)
    return view.tiles();
  else
    return (view.metadata().*field.member);
}

}  // namespace vyr_package
