// Application::write: validation first, then every field in a fixed order, so that equal records
// always give identical bytes.

#include <capnp/orphan.h>

#include <algorithm>
#include <functional>

#include "core/log_emit.hpp"
#include "rules/validate_stages.hpp"
#include "wire/message_text.hpp"
#include "wire/message_writer.hpp"
#include "wire/package_header.hpp"
#include "wire/package_writer.hpp"
#include "wire/profile_step_codec.hpp"

namespace vyr_package {

namespace {

using detail::blob_for_message;
using detail::ExternalData;
using detail::list_count;
using detail::struct_list_count;
using detail::text_for_message;
using detail::write_numbers;
namespace wire = application_capnp;

using detail::kSchemaVersion;
using detail::kTarget;

// Large segment data is referenced in place as a segment of its own rather than copied into the
// builder: writing a package then reads each data byte once, straight from the caller's memory,
// and holds no copy of it. Only blobs too large for the first segment qualify, so a package that
// fits there stays one segment; only word-aligned ones, as the message layer requires; and only the
// largest kMaxExternalBlobs of them, so that the message stays below the stream readers' segment
// limit while the most bytes stay in place. The choice depends on sizes, order and alignment alone
// (std::allocator's storage and a mapped file's segments are always word-aligned), so equal
// records still give identical bytes.
class SegmentData {
 public:
  // Counts the sizes of all qualifying segment data across every tile. When more than
  // kMaxExternalBlobs qualify, nth_element with std::greater puts the 384th-largest size at index
  // 383; that size becomes the cut, and larger_count_ counts the sizes strictly above it. Example:
  // 400 qualify, 380 are larger than the cut and 10 equal it, so referenced() later takes all 380
  // and the first 4 equal ones. set() must then be called for the same tiles in the same order, or
  // the counts no longer match.
  template <class Tile>
  SegmentData(capnp::Orphanage orphanage, std::span<const Tile> tiles) : orphanage_(orphanage) {
    std::vector<std::size_t> sizes;
    for (const Tile& tile : tiles) {
      for (const auto& segment : tile.segments) {
        if (qualifies(segment.data)) sizes.push_back(segment.data.size());
      }
    }
    // With at most kMaxExternalBlobs qualifying, the cut stays 0 and referenced() admits every
    // qualifying blob.
    if (sizes.size() > kMaxExternalBlobs) {
      std::nth_element(sizes.begin(), sizes.begin() + (kMaxExternalBlobs - 1), sizes.end(),
                       std::greater<>());
      smallest_referenced_ = sizes[kMaxExternalBlobs - 1];
      larger_count_ =
          static_cast<std::size_t>(std::count_if(sizes.begin(), sizes.end(), [&](std::size_t size) {
            return size > smallest_referenced_;
          }));
    }
    // Reserves the most that referenced() can ever admit: the smaller of the qualifying count and
    // the limit.
    external_.reserve(std::min(sizes.size(), kMaxExternalBlobs));
  }

  // Either copies the bytes into the builder with setData, or, for a chosen blob, records the span
  // in external_ and adopts an orphan that points at the caller's memory. external_ therefore
  // lists referenced blobs in call order, which write_tiles keeps as tile order and then segment
  // order. The caller's bytes must stay alive and unchanged until the message is sent.
  void set(std::span<const std::uint8_t> data, wire::Segment::Builder segment) {
    const auto blob = blob_for_message(data, "segment data");
    if (referenced(data)) {
      external_.push_back(ExternalData{data});
      segment.adoptData(orphanage_.referenceExternalData(blob));
    } else {
      segment.setData(blob);
    }
  }

  // The data referenced in place, for the message's output.
  std::span<const ExternalData> external() const { return external_; }

 private:
  // Matches the first segment size that write_package gives the MallocMessageBuilder, so data
  // smaller than that first segment is always copied.
  static constexpr std::size_t kMinExternalBytes = detail::kFirstSegmentWords * sizeof(capnp::word);
  static constexpr std::size_t kMaxExternalBlobs = 384;

  // Both conditions are required: a short blob is copied even when aligned, and an unaligned blob
  // of any size is copied.
  static bool qualifies(std::span<const std::uint8_t> data) {
    return data.size() >= kMinExternalBytes &&
           reinterpret_cast<std::uintptr_t>(data.data()) % alignof(capnp::word) == 0;
  }

  // Blobs larger than the smallest of the chosen always are; of those equal to it, the first
  // ones in order, up to the limit.
  bool referenced(std::span<const std::uint8_t> data) {
    // The size check also bounds the case with no cut, where every qualifying blob passes the next
    // test.
    if (!qualifies(data) || external_.size() >= kMaxExternalBlobs) return false;
    if (data.size() > smallest_referenced_) return true;
    // Blobs of the cut's size fill only the places left after all larger ones. Example: with
    // larger_count_ 380, a fifth blob of the cut's size finds 4 + 380 already taken and is copied.
    if (data.size() < smallest_referenced_ || equal_taken_ + larger_count_ >= kMaxExternalBlobs)
      return false;
    ++equal_taken_;
    return true;
  }

  // Orphans made here belong to the message that owns this orphanage, so a SegmentData serves only
  // that one builder.
  capnp::Orphanage orphanage_;
  // Handed to send_message together with the message; each span still points at the caller's data.
  std::vector<ExternalData> external_;
  // Stays zero when no more than the limit qualify.
  std::size_t smallest_referenced_ = 0;
  std::size_t larger_count_ = 0;  // chosen blobs larger than the smallest chosen
  std::size_t equal_taken_ = 0;   // chosen so far of the size of the smallest chosen
};

// Writes each tile's image and segments into a list sized to the tiles. In the message layer, each
// init call and each copied blob takes space in the order it is made. This fixed call order,
// together with SegmentData's size-based choice, is what makes equal records give identical bytes.
template <class Tile>
void write_tiles(std::span<const Tile> tiles, wire::Application::Builder root,
                 SegmentData& segment_data) {
  auto out = root.initTiles(struct_list_count<wire::TileImage>(tiles.size(), "tiles"));
  for (unsigned i = 0; i < tiles.size(); ++i) {
    const Tile& tile = tiles[i];
    auto image = out[i];
    image.setPhysicalTile(tile.physical_tile);
    image.setEntryPoint(tile.entry_point);
    image.setCommandAddress(tile.command_address);
    image.setDiagnosticAddress(tile.diagnostic_address);
    auto segments =
        image.initSegments(struct_list_count<wire::Segment>(tile.segments.size(), "tile segments"));
    for (unsigned k = 0; k < tile.segments.size(); ++k) {
      const auto& segment = tile.segments[k];
      auto piece = segments[k];
      piece.setAddress(segment.address);
      piece.setMemorySize(segment.memory_size);
      segment_data.set(segment.data, piece);
      piece.setFlags(segment.flags);
    }
  }
}

// Fills out, which the caller has already sized to bindings.size(), with one entry per binding:
// its name, dtype, shape numbers and region slices.
void write_bindings(const std::vector<Binding>& bindings, capnp::List<wire::Binding>::Builder out) {
  for (unsigned i = 0; i < bindings.size(); ++i) {
    const Binding& binding = bindings[i];
    auto entry = out[i];
    entry.setName(text_for_message(binding.name, "binding name"));
    entry.setDtype(text_for_message(binding.dtype, "binding dtype"));
    write_numbers(entry.initShape(list_count(binding.shape.size(), "binding shape")),
                  binding.shape);
    auto slices = entry.initSlices(
        struct_list_count<wire::RegionSlice>(binding.slices.size(), "binding slices"));
    for (unsigned k = 0; k < binding.slices.size(); ++k) {
      const RegionSlice& slice = binding.slices[k];
      auto piece = slices[k];
      piece.setTile(slice.tile);
      piece.setTileAddress(slice.tile_address);
      piece.setFileOffset(slice.file_offset);
      piece.setSize(slice.size);
    }
  }
}

// Fills out, which the caller has sized to slices.size(); both a call's inputs and its outputs go
// through here.
void write_host_slices(const std::vector<HostSlice>& slices,
                       capnp::List<wire::HostSlice>::Builder out) {
  for (unsigned i = 0; i < slices.size(); ++i) {
    auto piece = out[i];
    piece.setPage(slices[i].page);
    piece.setPageOffset(slices[i].page_offset);
    piece.setFileOffset(slices[i].file_offset);
    piece.setSize(slices[i].size);
  }
}

// Writes one host call: its scalars first, then its input and output batch ends as number lists,
// then its input and output slices.
void write_host_call(const HostCall& call, wire::HostCall::Builder out) {
  out.setName(text_for_message(call.name, "host call name"));
  out.setCommand(call.command);
  out.setPhases(call.phases);
  out.setInvocations(call.invocations);
  write_numbers(out.initInputBatchEnds(
                    list_count(call.input_batch_ends.size(), "host call input batch ends")),
                call.input_batch_ends);
  write_numbers(out.initOutputBatchEnds(
                    list_count(call.output_batch_ends.size(), "host call output batch ends")),
                call.output_batch_ends);
  write_host_slices(call.inputs, out.initInputs(struct_list_count<wire::HostSlice>(
                                     call.inputs.size(), "host call inputs")));
  write_host_slices(call.outputs, out.initOutputs(struct_list_count<wire::HostSlice>(
                                      call.outputs.size(), "host call outputs")));
}

// Writes the exchange's scalars, its page list and its attach order, then each call through
// write_host_call.
void write_host_exchange(const HostExchange& exchange, wire::HostExchange::Builder out) {
  out.setStartupMark(exchange.startup_mark);
  out.setCommandPage(exchange.command_page);
  out.setCommandOffset(exchange.command_offset);
  auto pages =
      out.initPages(struct_list_count<wire::HostPage>(exchange.pages.size(), "host pages"));
  for (unsigned i = 0; i < exchange.pages.size(); ++i) {
    pages[i].setIndex(exchange.pages[i].index);
    pages[i].setSize(exchange.pages[i].size);
  }
  write_numbers(out.initAttachOrder(list_count(exchange.attach_order.size(), "attach order")),
                exchange.attach_order);
  auto calls =
      out.initCalls(struct_list_count<wire::HostCall>(exchange.calls.size(), "host calls"));
  for (unsigned i = 0; i < exchange.calls.size(); ++i) write_host_call(exchange.calls[i], calls[i]);
}

void write_entry_points(const std::vector<EntryPoint>& entries, wire::Application::Builder root) {
  auto out =
      root.initEntryPoints(struct_list_count<wire::EntryPoint>(entries.size(), "entry points"));
  for (unsigned i = 0; i < entries.size(); ++i) {
    out[i].setName(text_for_message(entries[i].name, "entry point name"));
    out[i].setCommand(entries[i].command);
    out[i].setExternalSyncs(entries[i].external_syncs);
  }
}

void write_config_writes(const std::vector<DeviceConfigWrite>& writes,
                         wire::Application::Builder root) {
  auto out = root.initDeviceConfigWrites(
      struct_list_count<wire::DeviceConfigWrite>(writes.size(), "device config writes"));
  for (unsigned i = 0; i < writes.size(); ++i) {
    out[i].setOffset(writes[i].offset);
    out[i].setValue(writes[i].value);
  }
}

// Each plan's steps are encoded one by one by detail::encode_profile_step into the profile
// schema's ProfileStep structs.
void write_profile_plans(const std::vector<TileProfilePlan>& plans,
                         wire::Application::Builder root) {
  auto out = root.initProfileTiles(
      struct_list_count<wire::TileProfilePlan>(plans.size(), "profile plans"));
  for (unsigned i = 0; i < plans.size(); ++i) {
    out[i].setPhysicalTile(plans[i].physical_tile);
    auto steps = out[i].initSteps(
        struct_list_count<profile_capnp::ProfileStep>(plans[i].steps.size(), "profile plan steps"));
    for (unsigned k = 0; k < plans[i].steps.size(); ++k) {
      detail::encode_profile_step(plans[i].steps[k], steps[k]);
    }
  }
}

// Writes the symbol list, then the region list; both come from app rather than from a tile span.
void write_debug_map(const Application& app, wire::Application::Builder root) {
  auto symbols = root.initDebugSymbols(
      struct_list_count<wire::DebugSymbol>(app.debug_symbols.size(), "debug symbols"));
  for (unsigned i = 0; i < app.debug_symbols.size(); ++i) {
    symbols[i].setName(text_for_message(app.debug_symbols[i].name, "debug symbol name"));
    symbols[i].setAddress(app.debug_symbols[i].address);
  }
  auto regions = root.initDebugRegions(
      struct_list_count<wire::DebugRegion>(app.debug_regions.size(), "debug regions"));
  for (unsigned i = 0; i < app.debug_regions.size(); ++i) {
    const DebugRegion& region = app.debug_regions[i];
    regions[i].setPhysicalTile(region.physical_tile);
    regions[i].setAddress(region.address);
    regions[i].setSize(region.size);
    regions[i].setName(text_for_message(region.name, "debug region name"));
  }
}

// Sets the header fields, then writes the tiles, bindings, host exchange, entry points, config
// writes, profile plans and debug map, in that order. Tiles come from the tiles span rather than
// from app.tiles, so the borrowed writer can pass tiles that it holds apart from its metadata.
template <class Tile>
void build_package(const Application& app, std::span<const Tile> tiles,
                   wire::Application::Builder root, SegmentData& segment_data) {
  root.setSchemaVersion(kSchemaVersion);
  root.setCompilerVersion(text_for_message(app.compiler_version, "compiler version"));
  root.setTarget(capnp::Text::Reader(kTarget.data(), kTarget.size()));
  root.setTileMemoryBase(kTileMemoryBase);
  root.setTileMemorySize(kTileMemorySize);
  write_tiles(tiles, root, segment_data);
  write_bindings(app.inputs,
                 root.initInputs(struct_list_count<wire::Binding>(app.inputs.size(), "inputs")));
  write_bindings(app.outputs,
                 root.initOutputs(struct_list_count<wire::Binding>(app.outputs.size(), "outputs")));
  write_bindings(app.weights,
                 root.initWeights(struct_list_count<wire::Binding>(app.weights.size(), "weights")));
  write_host_exchange(app.host_exchange, root.initHostExchange());
  write_entry_points(app.entry_points, root);
  write_config_writes(app.device_config_writes, root);
  write_profile_plans(app.profile_tiles, root);
  write_debug_map(app, root);
}

}  // namespace

namespace detail {

// Validates the records and tiles before anything is built, so an invalid package is neither
// logged as being written nor written. The build and the send run inside guarded, which returns
// any failure as an error. The builder, SegmentData and its referenced spans live only inside that
// lambda. The success event is logged only when writing succeeded, and the result carries the
// count that send_message returns.
template <class Tile>
Result<std::uint64_t> write_package(const Application& records, std::span<const Tile> tiles,
                                    const MessageOutput& output) {
  if (auto valid = validate_package(records, tiles); !valid) return std::move(valid).error();
  log_event(LogLevel::Info, "writing application package",
            {{"tiles", std::uint64_t{tiles.size()}}});
  auto written = guarded("writing an application package", [&] {
    // The first segment is kFirstSegmentWords long, the same size SegmentData uses to decide which
    // blobs are referenced rather than copied.
    capnp::MallocMessageBuilder message(kFirstSegmentWords);
    // Built from the same tiles that build_package writes, so its counts match the calls to set().
    SegmentData segment_data(message.getOrphanage(), tiles);
    build_package(records, tiles, message.initRoot<wire::Application>(), segment_data);
    return send_message(message, segment_data.external(), output);
  });
  if (written) log_event(LogLevel::Info, "application package written");
  return written;
}

// Only these two tile types are instantiated; any other tile type would fail to link.
template Result<std::uint64_t> write_package(const Application&, std::span<const TileImage>,
                                             const MessageOutput&);
template Result<std::uint64_t> write_package(const Application&, std::span<const TileView>,
                                             const MessageOutput&);

}  // namespace detail

namespace {

// Application writes the tiles it holds itself, passing app.tiles as the tile span.
Result<std::uint64_t> write_records(const Application& app, const detail::MessageOutput& output) {
  return detail::write_package(app, std::span<const TileImage>(app.tiles), output);
}

}  // namespace

// Discards the byte count that the other outputs return, keeping only success or the error.
Result<void> Application::write(std::vector<std::uint8_t>& output) const {
  auto written = write_records(*this, {.kind = detail::MessageOutput::Buffer, .buffer = &output});
  if (!written) return std::move(written).error();
  return {};
}

// Each output kind only fills a different MessageOutput; validation and building are the same for
// all four.
Result<std::uint64_t> Application::write_file(const std::filesystem::path& path,
                                              const OutputFileOptions& options) const {
  return write_records(
      *this, {.kind = detail::MessageOutput::File, .path = &path, .file_options = &options});
}

Result<std::uint64_t> Application::write_to_descriptor(int fd) const {
  return write_records(*this, {.kind = detail::MessageOutput::Descriptor, .fd = fd});
}

Result<std::uint64_t> Application::write_to_sink(const ByteSink& sink) const {
  return write_records(*this, {.kind = detail::MessageOutput::Sink, .sink = &sink});
}

}  // namespace vyr_package
