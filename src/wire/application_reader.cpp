// Application::read: the fixed header first, then every list in a fixed order, then validation.
// Absent pointers read as empty, short structs as defaults; there is no other compatibility rule.

#include <capnp/message.h>

#include "core/log_emit.hpp"
#include "rules/validate_stages.hpp"
#include "wire/message_text.hpp"
#include "wire/package_header.hpp"
#include "wire/package_parts.hpp"
#include "wire/profile_step_codec.hpp"
#include "wire/struct_list.hpp"

namespace vyr_package {

namespace {

using detail::read_blob;
using detail::read_numbers;
using detail::read_text;
using detail::struct_list;
namespace wire = application_capnp;

using detail::kSchemaVersion;
using detail::kTarget;

// Header fields are compared one at a time so that a target that is not UTF-8 is reported as such
// only when the schema version already matched.
void check_header(wire::Application::Reader root) {
  const auto incompatible = [] {
    detail::fail(PackageError::invalid("incompatible package header"));
  };
  if (root.getSchemaVersion() != kSchemaVersion) incompatible();
  if (read_text(root.getTarget()) != kTarget) incompatible();
  if (root.getTileMemoryBase() != kTileMemoryBase) incompatible();
  if (root.getTileMemorySize() != kTileMemorySize) incompatible();
}

// Records own a copy of each segment's data; views refer to it where it lies in the message.
void read_segment_data(capnp::Data::Reader data, std::vector<std::uint8_t>& out) {
  out = read_blob(data);
}

void read_segment_data(capnp::Data::Reader data, std::span<const std::uint8_t>& out) {
  out = std::span<const std::uint8_t>(data.begin(), data.size());
}

template <class Tile>
std::vector<Tile> read_tiles(capnp::List<wire::TileImage>::Reader list) {
  std::vector<Tile> tiles;
  tiles.reserve(list.size());
  for (auto tile : list) {
    Tile& out = tiles.emplace_back();
    out.physical_tile = tile.getPhysicalTile();
    out.entry_point = tile.getEntryPoint();
    out.command_address = tile.getCommandAddress();
    out.diagnostic_address = tile.getDiagnosticAddress();
    const auto segments = struct_list(tile.getSegments());
    out.segments.reserve(segments.size());
    for (auto segment : segments) {
      auto& segment_out = out.segments.emplace_back();
      segment_out.address = segment.getAddress();
      segment_out.memory_size = segment.getMemorySize();
      read_segment_data(segment.getData(), segment_out.data);
      segment_out.flags = segment.getFlags();
    }
  }
  return tiles;
}

std::vector<Binding> read_bindings(capnp::List<wire::Binding>::Reader list) {
  std::vector<Binding> bindings;
  bindings.reserve(list.size());
  for (auto binding : list) {
    Binding& out = bindings.emplace_back();
    out.name = read_text(binding.getName());
    out.dtype = read_text(binding.getDtype());
    out.shape = read_numbers(binding.getShape());
    const auto slices = struct_list(binding.getSlices());
    out.slices.reserve(slices.size());
    for (auto slice : slices) {
      out.slices.push_back(RegionSlice{.tile = slice.getTile(),
                                       .tile_address = slice.getTileAddress(),
                                       .file_offset = slice.getFileOffset(),
                                       .size = slice.getSize()});
    }
  }
  return bindings;
}

std::vector<HostSlice> read_host_slices(capnp::List<wire::HostSlice>::Reader list) {
  std::vector<HostSlice> slices;
  slices.reserve(list.size());
  for (auto slice : list) {
    slices.push_back(HostSlice{.page = slice.getPage(),
                               .page_offset = slice.getPageOffset(),
                               .file_offset = slice.getFileOffset(),
                               .size = slice.getSize()});
  }
  return slices;
}

HostCall read_host_call(wire::HostCall::Reader call) {
  HostCall out;
  out.name = read_text(call.getName());
  out.command = call.getCommand();
  out.phases = call.getPhases();
  out.invocations = call.getInvocations();
  out.inputs = read_host_slices(struct_list(call.getInputs()));
  out.outputs = read_host_slices(struct_list(call.getOutputs()));
  out.input_batch_ends = read_numbers(call.getInputBatchEnds());
  out.output_batch_ends = read_numbers(call.getOutputBatchEnds());
  return out;
}

HostExchange read_host_exchange(wire::HostExchange::Reader exchange) {
  HostExchange out;
  out.startup_mark = exchange.getStartupMark();
  out.command_page = exchange.getCommandPage();
  out.command_offset = exchange.getCommandOffset();
  const auto pages = struct_list(exchange.getPages());
  const auto attach_order = exchange.getAttachOrder();
  const auto calls = struct_list(exchange.getCalls());
  out.pages.reserve(pages.size());
  for (auto page : pages) out.pages.push_back({.index = page.getIndex(), .size = page.getSize()});
  out.attach_order = read_numbers(attach_order);
  out.calls.reserve(calls.size());
  for (auto call : calls) out.calls.push_back(read_host_call(call));
  return out;
}

// The plans' records, and in `checks` what validation needs of them, found as they are decoded so
// that validation need not walk every step again.
std::vector<TileProfilePlan> read_profile_tiles(capnp::List<wire::TileProfilePlan>::Reader list,
                                                std::vector<detail::PlanCheck>& checks) {
  std::vector<TileProfilePlan> plans;
  plans.reserve(list.size());
  checks.reserve(list.size());
  for (auto plan : list) {
    TileProfilePlan& out = plans.emplace_back();
    out.physical_tile = plan.getPhysicalTile();
    detail::PlanCheck& check =
        checks.emplace_back(detail::PlanCheck{.physical_tile = out.physical_tile});
    const auto steps = struct_list(plan.getSteps());
    out.steps.reserve(steps.size());
    for (unsigned i = 0; i < steps.size(); ++i) {
      ProfileStep& step = out.steps.emplace_back();
      detail::decode_profile_step(steps[i], step);
      check.note_step(i, step.local_index);
    }
  }
  return plans;
}

template <class Tile>
detail::PackageParts<Tile> decode_package(wire::Application::Reader root) {
  check_header(root);
  detail::PackageParts<Tile> parts;
  Application& app = parts.records;
  app.compiler_version = read_text(root.getCompilerVersion());
  parts.tiles = read_tiles<Tile>(struct_list(root.getTiles()));
  app.inputs = read_bindings(struct_list(root.getInputs()));
  app.outputs = read_bindings(struct_list(root.getOutputs()));
  app.weights = read_bindings(struct_list(root.getWeights()));
  app.host_exchange = read_host_exchange(root.getHostExchange());
  for (auto entry : struct_list(root.getEntryPoints())) {
    app.entry_points.push_back({.name = read_text(entry.getName()),
                                .command = entry.getCommand(),
                                .external_syncs = entry.getExternalSyncs()});
  }
  for (auto write : struct_list(root.getDeviceConfigWrites())) {
    app.device_config_writes.push_back({.offset = write.getOffset(), .value = write.getValue()});
  }
  if constexpr (detail::kReadsInPlace<Tile>)
    parts.plan_checks = detail::check_plans_in_place(struct_list(root.getProfileTiles()));
  else
    app.profile_tiles = read_profile_tiles(struct_list(root.getProfileTiles()), parts.plan_checks);
  for (auto symbol : struct_list(root.getDebugSymbols())) {
    app.debug_symbols.push_back(
        {.name = read_text(symbol.getName()), .address = symbol.getAddress()});
  }
  for (auto region : struct_list(root.getDebugRegions())) {
    app.debug_regions.push_back({.physical_tile = region.getPhysicalTile(),
                                 .address = region.getAddress(),
                                 .size = region.getSize(),
                                 .name = read_text(region.getName())});
  }
  return parts;
}

constexpr std::string_view kReadingAPackage = "reading an application package";

Result<Application> read_framed(Result<detail::FramedMessage> framed) {
  if (!framed) return std::move(framed).error();
  auto parts = detail::read_package_parts<TileImage>(*framed);
  if (!parts) return std::move(parts).error();
  parts->records.tiles = std::move(parts->tiles);
  return std::move(parts->records);
}

}  // namespace

namespace detail {

template <class Tile>
Result<PackageParts<Tile>> read_package_parts(const FramedMessage& framed) {
  auto parts = read_framed<wire::Application>(kReadingAPackage, framed, decode_package<Tile>);
  if (!parts) return parts;
  // Every kind was checked, and every plan's numbering found, as it was decoded.
  const auto valid =
      validate_package(parts->records, std::span<const Tile>(parts->tiles),
                       std::span<const PlanCheck>(parts->plan_checks), StepKinds::AlreadyChecked);
  if (!valid) return valid.error();
  log_event(LogLevel::Info, "application package read",
            {{"tiles", std::uint64_t{parts->tiles.size()}},
             {"compiler", std::string_view(parts->records.compiler_version)}});
  return parts;
}

template Result<PackageParts<TileImage>> read_package_parts(const FramedMessage&);
template Result<PackageParts<TileView>> read_package_parts(const FramedMessage&);

}  // namespace detail

Result<Application> Application::read(std::span<const std::uint8_t> input) {
  detail::log_event(LogLevel::Info, "reading application package");
  return read_framed(detail::frame_message(input, kReadingAPackage));
}

Result<Application> Application::read(std::istream& input) {
  detail::log_event(LogLevel::Info, "reading application package");
  return read_framed(detail::frame_message(input, kReadingAPackage));
}

}  // namespace vyr_package
