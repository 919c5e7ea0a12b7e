// Application::write: validation first, then every field in a fixed order, so that equal records
// always give identical bytes.

#include <capnp/orphan.h>

#include "core/log_emit.hpp"
#include "wire/message_text.hpp"
#include "wire/message_writer.hpp"
#include "wire/package_header.hpp"
#include "wire/profile_step_codec.hpp"

namespace vyr_package {

namespace {

using detail::blob_for_message;
using detail::list_count;
using detail::struct_list_count;
using detail::text_for_message;
using detail::write_numbers;
namespace wire = application_capnp;

using detail::kSchemaVersion;
using detail::kTarget;

// Large segment data is referenced in place as a segment of its own rather than copied into the
// builder and then again into the output: writing a package then costs one copy of its bytes.
// Only blobs too large for the first segment qualify, so a package that fits there stays one
// segment; only whole words, since the message layer writes a segment's last word in full; and
// only so many that the message stays below the stream readers' segment limit. The choice depends
// on sizes and order alone (std::allocator's storage is always word-aligned; the alignment test
// only guards the message layer's requirement), so equal records still give identical bytes.
class SegmentData {
 public:
  explicit SegmentData(capnp::Orphanage orphanage) : orphanage_(orphanage) {}

  void set(const std::vector<std::uint8_t>& data, wire::Segment::Builder segment) {
    if (data.size() >= kMinExternalBytes && data.size() % sizeof(capnp::word) == 0 &&
        reinterpret_cast<std::uintptr_t>(data.data()) % alignof(capnp::word) == 0 &&
        referenced_ < kMaxExternalBlobs) {
      ++referenced_;
      segment.adoptData(orphanage_.referenceExternalData(blob_for_message(data, "segment data")));
    } else {
      segment.setData(blob_for_message(data, "segment data"));
    }
  }

 private:
  static constexpr std::size_t kMinExternalBytes = detail::kFirstSegmentWords * sizeof(capnp::word);
  static constexpr std::size_t kMaxExternalBlobs = 384;

  capnp::Orphanage orphanage_;
  std::size_t referenced_ = 0;
};

void write_tiles(const std::vector<TileImage>& tiles, wire::Application::Builder root,
                 SegmentData& segment_data) {
  auto out = root.initTiles(struct_list_count<wire::TileImage>(tiles.size(), "tiles"));
  for (unsigned i = 0; i < tiles.size(); ++i) {
    const TileImage& tile = tiles[i];
    auto image = out[i];
    image.setPhysicalTile(tile.physical_tile);
    image.setEntryPoint(tile.entry_point);
    image.setCommandAddress(tile.command_address);
    image.setDiagnosticAddress(tile.diagnostic_address);
    auto segments =
        image.initSegments(struct_list_count<wire::Segment>(tile.segments.size(), "tile segments"));
    for (unsigned k = 0; k < tile.segments.size(); ++k) {
      const Segment& segment = tile.segments[k];
      auto piece = segments[k];
      piece.setAddress(segment.address);
      piece.setMemorySize(segment.memory_size);
      segment_data.set(segment.data, piece);
      piece.setFlags(segment.flags);
    }
  }
}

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

void build_package(const Application& app, wire::Application::Builder root,
                   SegmentData& segment_data) {
  root.setSchemaVersion(kSchemaVersion);
  root.setCompilerVersion(text_for_message(app.compiler_version, "compiler version"));
  root.setTarget(capnp::Text::Reader(kTarget.data(), kTarget.size()));
  root.setTileMemoryBase(kTileMemoryBase);
  root.setTileMemorySize(kTileMemorySize);
  write_tiles(app.tiles, root, segment_data);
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

Result<void> Application::write(std::vector<std::uint8_t>& output) const {
  if (auto valid = validate(); !valid) return valid;
  detail::log_event(LogLevel::Info, "writing application package",
                    {{"tiles", std::uint64_t{tiles.size()}}});
  auto written = detail::guarded("writing an application package", [&] {
    capnp::MallocMessageBuilder message(detail::kFirstSegmentWords);
    SegmentData segment_data(message.getOrphanage());
    build_package(*this, message.initRoot<wire::Application>(), segment_data);
    detail::append_message(message, output);
  });
  if (!written) return written;
  detail::log_event(LogLevel::Info, "application package written");
  return {};
}

}  // namespace vyr_package
