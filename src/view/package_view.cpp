// PackageView: the package reader's records with the tiles as views into the message, over bytes
// the view either borrows (`read`) or owns as a mapped file (`open`).

#include "vyr_package/view.hpp"

#include <mutex>
#include <optional>

#include "core/failure.hpp"
#include "core/log_emit.hpp"
#include "profile/plan_report.hpp"
#include "rules/tile_rules.hpp"
#include "wire/package_parts.hpp"

namespace vyr_package {

namespace {
// Context text passed to frame_message and guarded for failures while reading;
// application_reader.cpp defines the same text in its own anonymous namespace.
constexpr std::string_view kReadingAPackage = "reading an application package";
}

// Kept behind a unique_ptr so that moving a PackageView moves only the pointer, and every span
// into these members stays put. Members are destroyed in reverse declaration order, so the plans
// go before the message they read, and the message before the file.
struct PackageView::State {
  std::optional<InputFile> file;  // the file of `open`; none for `read`
  detail::FramedMessage message;  // the segments the tiles' data refers into
  detail::PackageParts<TileView> parts;
  std::unique_ptr<detail::PlanSteps> plans;  // reading from `message`
  // The plans' records, built from `plans` on the first call that needs them.
  std::once_flag plans_recorded;
};

// Only read_into builds a view, and only from a State whose message, parts and plans are all
// filled.
PackageView::PackageView(std::unique_ptr<State> state) : state_(std::move(state)) {}
// Defined here, where State is complete, as destroying a unique_ptr requires. A moved-from view
// holds no State and must not be used.
PackageView::PackageView(PackageView&&) noexcept = default;
PackageView& PackageView::operator=(PackageView&&) noexcept = default;
PackageView::~PackageView() = default;

// Frames the bytes, then decodes and validates the parts, then records each segment's file offset.
// It moves message and parts into the State before building the plans. The plans must be built
// from state->message after that move, so they read the message at its final address and not the
// moved-from local.
Result<PackageView> PackageView::read_into(std::unique_ptr<State> state,
                                           std::span<const std::uint8_t> bytes) {
  detail::log_event(LogLevel::Info, "reading application package");
  auto framed = detail::frame_message(bytes, kReadingAPackage);
  if (!framed) return std::move(framed).error();
  auto parts = detail::read_package_parts<TileView>(*framed);
  if (!parts) return std::move(parts).error();
  // Offsets are taken while `framed` is still the live message. Empty data is skipped, since its
  // pointer need not lie in the input.
  for (TileView& tile : parts->tiles) {
    for (SegmentView& segment : tile.segments) {
      if (!segment.data.empty()) segment.file_offset = framed->input_offset(segment.data.data());
    }
  }
  state->message = std::move(*framed);
  state->parts = std::move(*parts);
  // A failure while building the plans comes back as an error result under the reading context, so
  // the State is dropped and no view is returned.
  auto plans = detail::guarded(kReadingAPackage,
                               [&] { return std::make_unique<detail::PlanSteps>(state->message); });
  if (!plans) return std::move(plans).error();
  state->plans = std::move(*plans);
  return PackageView(std::move(state));
}

// The caller's bytes must outlive the view and every span it hands out.
Result<PackageView> PackageView::read(std::span<const std::uint8_t> bytes) {
  return read_into(std::make_unique<State>(), bytes);
}

Result<PackageView> PackageView::open(const std::filesystem::path& file, ReadMode mode) {
  auto opened = InputFile::open_message(file, mode);
  if (!opened) return std::move(opened).error();
  auto state = std::make_unique<State>();
  state->file = std::move(*opened);
  // The bytes stay where they are when the InputFile moves.
  const std::span<const std::uint8_t> bytes = state->file->bytes();
  return read_into(std::move(state), bytes);
}

// The plans are decoded from the bytes again here; bytes that changed since the read may no
// longer decode, which is thrown as the one public exception rather than escaping as the message
// layer's.
void PackageView::record_plans() const {
  // call_once builds the records once even under concurrent first calls. If the lambda throws, the
  // flag stays unset, so the next call tries again. Only metadata and profile_tiles call this;
  // every other accessor reads the records without it.
  std::call_once(state_->plans_recorded, [&] {
    auto plans = detail::guarded(kReadingAPackage, [&] {
      std::vector<TileProfilePlan> records;
      records.reserve(profile_plans().size());
      for (const TileProfilePlanView& plan : profile_plans()) records.push_back(plan.to_record());
      return records;
    });
    if (!plans) throw BadResultAccess(std::move(plans).error());
    state_->parts.records.profile_tiles = std::move(*plans);
  });
}

// The returned Application's tiles list is empty, because decoding puts tiles in parts.tiles. Tile
// data is reached through tiles().
const Application& PackageView::metadata() const {
  record_plans();
  return state_->parts.records;
}

// Every span and reference returned here points into the State, so it stays valid when the view is
// moved and ends when the view holding the State is destroyed.
std::string_view PackageView::compiler_version() const {
  return state_->parts.records.compiler_version;
}
std::span<const TileView> PackageView::tiles() const {
  return state_->parts.tiles;
}
std::span<const Binding> PackageView::inputs() const {
  return state_->parts.records.inputs;
}
std::span<const Binding> PackageView::outputs() const {
  return state_->parts.records.outputs;
}
std::span<const Binding> PackageView::weights() const {
  return state_->parts.records.weights;
}
const HostExchange& PackageView::host_exchange() const {
  return state_->parts.records.host_exchange;
}
std::span<const EntryPoint> PackageView::entry_points() const {
  return state_->parts.records.entry_points;
}
std::span<const DeviceConfigWrite> PackageView::device_config_writes() const {
  return state_->parts.records.device_config_writes;
}
std::span<const TileProfilePlan> PackageView::profile_tiles() const {
  record_plans();
  return state_->parts.records.profile_tiles;
}
// Read from the plans, not the records, so this needs no call to record_plans.
std::span<const TileProfilePlanView> PackageView::profile_plans() const {
  return state_->plans->plans();
}
std::span<const DebugSymbol> PackageView::debug_symbols() const {
  return state_->parts.records.debug_symbols;
}
std::span<const DebugRegion> PackageView::debug_regions() const {
  return state_->parts.records.debug_regions;
}

Result<TileGeometry> PackageView::tile_geometry(std::uint32_t physical_tile) const {
  return detail::tile_geometry(tiles(), physical_tile);
}

// A view from `read` has no file and always passes; only an opened file is checked.
Result<void> PackageView::check_file() const {
  return state_->file ? state_->file->check_length() : Result<void>();
}

// Bytes of an opened file are copied through the InputFile; borrowed bytes go through a plain
// DataCopy.
Result<void> PackageView::copy_data(std::span<const std::uint8_t> data,
                                    std::span<std::uint8_t> out) const {
  if (state_->file) return state_->file->copy(data, out);
  return detail::DataCopy()(data, out);
}

Result<std::vector<std::uint8_t>> PackageView::tile_image(std::uint32_t physical_tile) const {
  return detail::tile_image(tiles(), physical_tile, detail::DataCopy(*this));
}

Result<void> PackageView::tile_image_into(std::uint32_t physical_tile,
                                          std::span<std::uint8_t> image) const {
  return detail::tile_image_into(tiles(), physical_tile, image, detail::DataCopy(*this));
}

// Returns a span into the package when one segment's data covers the whole image, and otherwise
// builds a copy. Example: a tile whose single segment has memory_size 256 and 256 bytes of data
// gets a span; with 200 bytes of data it gets a built 256-byte image whose last 56 bytes are zero.
// A span of an opened file points into its mapping and lives only as long as the view.
Result<TileImageSpan> PackageView::tile_image_span(std::uint32_t physical_tile) const {
  auto whole = detail::image_in_one_segment(tiles(), physical_tile);
  if (!whole) return std::move(whole).error();
  if (*whole) return TileImageSpan::in_package(**whole);
  auto built = tile_image(physical_tile);
  if (!built) return std::move(built).error();
  return TileImageSpan::built(std::move(*built));
}

TileImageSpan TileImageSpan::in_package(std::span<const std::uint8_t> bytes) {
  TileImageSpan image;
  image.in_package_ = bytes;
  return image;
}

// Only `built` sets copied_, marking bytes owned by the span object rather than borrowed from the
// package.
TileImageSpan TileImageSpan::built(std::vector<std::uint8_t> image) {
  TileImageSpan result;
  result.built_ = std::move(image);
  result.copied_ = true;
  return result;
}

// The records hold every field but the tiles and the plans, and these read only outputs and plans.
Result<OutputBinding> PackageView::output_binding(std::string_view name) const {
  return state_->parts.records.output_binding(name);
}

Result<std::span<const std::uint8_t>> PackageView::output_bytes(
    std::string_view name, std::span<const std::uint8_t> run_output) const {
  return state_->parts.records.output_bytes(name, run_output);
}

Result<std::uint64_t> PackageView::run_output_size() const {
  return state_->parts.records.run_output_size();
}

Result<ProfileReport> PackageView::profile_report(std::span<const std::uint8_t> output,
                                                  std::uint64_t clock_hz) const {
  // The file is checked before any plan is read from its bytes.
  if (auto intact = check_file(); !intact) return std::move(intact).error();
  return detail::profile_report(state_->parts.records, profile_plans(), output, clock_hz);
}

// Builds owning records from the view. The file is checked first, and data is copied through
// copy_data.
Result<Application> PackageView::to_application() const {
  if (auto intact = check_file(); !intact) return std::move(intact).error();
  return detail::guarded("copying a package view into records", [&] {
    Application app = state_->parts.records;
    // Cleared first because an earlier record_plans may already have filled profile_tiles;
    // appending without clearing would list every plan twice.
    app.profile_tiles.clear();
    app.profile_tiles.reserve(profile_plans().size());
    for (const TileProfilePlanView& plan : profile_plans())
      app.profile_tiles.push_back(plan.to_record());
    app.tiles.reserve(state_->parts.tiles.size());
    for (const TileView& tile : state_->parts.tiles) {
      TileImage& out =
          app.tiles.emplace_back(TileImage{.physical_tile = tile.physical_tile,
                                           .entry_point = tile.entry_point,
                                           .command_address = tile.command_address,
                                           .diagnostic_address = tile.diagnostic_address});
      out.segments.reserve(tile.segments.size());
      for (const SegmentView& segment : tile.segments) {
        Segment& copied = out.segments.emplace_back(Segment{.address = segment.address,
                                                            .memory_size = segment.memory_size,
                                                            .data = {},
                                                            .flags = segment.flags});
        // Sized first because copy_data writes into a span exactly as long as the source data.
        copied.data.resize(segment.data.size());
        // A failed copy ends the whole conversion with guarded's error rather than returning a
        // partial Application.
        detail::take(copy_data(segment.data, copied.data));
      }
    }
    return app;
  });
}

}  // namespace vyr_package
