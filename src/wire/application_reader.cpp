// Application::read: the fixed header first, then every list in a fixed order, then validation.
// Absent pointers read as empty, short structs as defaults; there is no other compatibility rule.

#include <capnp/message.h>

#include "core/log_emit.hpp"
#include "rules/validate_stages.hpp"
#include "wire/field_path.hpp"
#include "wire/message_text.hpp"
#include "wire/package_header.hpp"
#include "wire/package_parts.hpp"
#include "wire/profile_step_codec.hpp"
#include "wire/struct_list.hpp"

namespace vyr_package {

namespace {

using detail::at_field;
using detail::for_each_element;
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
  // The header is no record's field; its errors are named as the schema names it.
  if (at_field("target", [&] { return read_text(root.getTarget()); }) != kTarget) incompatible();
  // The tile memory base and size must equal the constants exactly, not just fit within them.
  if (root.getTileMemoryBase() != kTileMemoryBase) incompatible();
  if (root.getTileMemorySize() != kTileMemorySize) incompatible();
}

// Records own a copy of each segment's data; views refer to it where it lies in the message.
void read_segment_data(capnp::Data::Reader data, std::vector<std::uint8_t>& out) {
  out = read_blob(data);
}

// The span points into the message's data, so it is valid only while that message lives;
// PackageView keeps the message in its State for this reason.
void read_segment_data(capnp::Data::Reader data, std::span<const std::uint8_t>& out) {
  out = std::span<const std::uint8_t>(data.begin(), data.size());
}

// Shared by records and views; only read_segment_data differs. Errors in segments are named with
// the records' field names for either Tile.
template <class Tile>
std::vector<Tile> read_tiles(capnp::List<wire::TileImage>::Reader list) {
  std::vector<Tile> tiles;
  tiles.reserve(list.size());
  for_each_element(list, [&](wire::TileImage::Reader tile, unsigned) {
    Tile& out = tiles.emplace_back();
    out.physical_tile = tile.getPhysicalTile();
    out.entry_point = tile.getEntryPoint();
    out.command_address = tile.getCommandAddress();
    out.diagnostic_address = tile.getDiagnosticAddress();
    at_field<&TileImage::segments>([&] {
      const auto segments = struct_list(tile.getSegments());
      out.segments.reserve(segments.size());
      for_each_element(segments, [&](wire::Segment::Reader segment, unsigned) {
        auto& segment_out = out.segments.emplace_back();
        segment_out.address = segment.getAddress();
        segment_out.memory_size = segment.getMemorySize();
        at_field<&Segment::data>([&] { read_segment_data(segment.getData(), segment_out.data); });
        segment_out.flags = segment.getFlags();
      });
    });
  });
  return tiles;
}

Binding read_binding(wire::Binding::Reader binding) {
  Binding out;
  out.name = at_field<&Binding::name>([&] { return read_text(binding.getName()); });
  out.dtype = at_field<&Binding::dtype>([&] { return read_text(binding.getDtype()); });
  out.shape = at_field<&Binding::shape>([&] { return read_numbers(binding.getShape()); });
  // Only fetching the list is under at_field; the loop reads plain numbers.
  const auto slices = at_field<&Binding::slices>([&] { return struct_list(binding.getSlices()); });
  out.slices.reserve(slices.size());
  for (auto slice : slices) {
    out.slices.push_back(RegionSlice{.tile = slice.getTile(),
                                     .tile_address = slice.getTileAddress(),
                                     .file_offset = slice.getFileOffset(),
                                     .size = slice.getSize()});
  }
  return out;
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
  out.name = at_field<&HostCall::name>([&] { return read_text(call.getName()); });
  out.command = call.getCommand();
  out.phases = call.getPhases();
  out.invocations = call.getInvocations();
  out.inputs =
      at_field<&HostCall::inputs>([&] { return read_host_slices(struct_list(call.getInputs())); });
  out.outputs = at_field<&HostCall::outputs>(
      [&] { return read_host_slices(struct_list(call.getOutputs())); });
  out.input_batch_ends =
      at_field<&HostCall::input_batch_ends>([&] { return read_numbers(call.getInputBatchEnds()); });
  out.output_batch_ends = at_field<&HostCall::output_batch_ends>(
      [&] { return read_numbers(call.getOutputBatchEnds()); });
  return out;
}

// The three lists are fetched first, each under its own field. The calls are then read under the
// calls field, so an error inside a call names that path.
HostExchange read_host_exchange(wire::HostExchange::Reader exchange) {
  HostExchange out;
  out.startup_mark = exchange.getStartupMark();
  out.command_page = exchange.getCommandPage();
  out.command_offset = exchange.getCommandOffset();
  const auto pages =
      at_field<&HostExchange::pages>([&] { return struct_list(exchange.getPages()); });
  const auto attach_order =
      at_field<&HostExchange::attach_order>([&] { return exchange.getAttachOrder(); });
  const auto calls =
      at_field<&HostExchange::calls>([&] { return struct_list(exchange.getCalls()); });
  out.pages.reserve(pages.size());
  for (auto page : pages) out.pages.push_back({.index = page.getIndex(), .size = page.getSize()});
  out.attach_order = read_numbers(attach_order);
  out.calls.reserve(calls.size());
  at_field<&HostExchange::calls>([&] {
    for_each_element(calls, [&](wire::HostCall::Reader call, unsigned) {
      out.calls.push_back(read_host_call(call));
    });
  });
  return out;
}

// The plans' records, and in `checks` what validation needs of them, found as they are decoded so
// that validation need not walk every step again.
std::vector<TileProfilePlan> read_profile_tiles(capnp::List<wire::TileProfilePlan>::Reader list,
                                                std::vector<detail::PlanCheck>& checks) {
  std::vector<TileProfilePlan> plans;
  plans.reserve(list.size());
  checks.reserve(list.size());
  // walk_plans runs the first callback for a plan before that plan's steps. plans.back() and
  // checks.back() rely on that order to reach the plan being filled.
  detail::walk_plans(
      list,
      [&](wire::TileProfilePlan::Reader plan, std::size_t step_count) {
        TileProfilePlan& out = plans.emplace_back();
        out.physical_tile = plan.getPhysicalTile();
        out.steps.reserve(step_count);
        checks.push_back(detail::PlanCheck{.physical_tile = out.physical_tile});
      },
      [&](profile_capnp::ProfileStep::Reader step, unsigned position) {
        ProfileStep& out = plans.back().steps.emplace_back();
        detail::decode_profile_step(step, out);
        // Records the step's position with its local index, for the numbering check validation
        // makes later.
        checks.back().note_step(position, out.local_index);
      });
  return plans;
}

// Reads the struct list `Member` of the root, got by `get`, with `read_one` for each element.
template <auto Member, class Get, class ReadOne>
auto read_root_list(Get&& get, ReadOne&& read_one) {
  using Record = typename std::remove_cvref_t<decltype(Application{}.*Member)>::value_type;
  return at_field<Member>([&] {
    const auto list = struct_list(get());
    std::vector<Record> records;
    records.reserve(list.size());
    for_each_element(list, [&](auto element, unsigned) { records.push_back(read_one(element)); });
    return records;
  });
}

template <class Tile>
detail::PackageParts<Tile> decode_package(wire::Application::Reader root) {
  // The header is checked before any other field is read.
  check_header(root);
  detail::PackageParts<Tile> parts;
  Application& app = parts.records;
  app.compiler_version = at_field<&Application::compiler_version>(
      [&] { return read_text(root.getCompilerVersion()); });
  // Tiles go into parts.tiles, not the records; read_framed moves them into the records only for
  // TileImage.
  parts.tiles =
      at_field<&Application::tiles>([&] { return read_tiles<Tile>(struct_list(root.getTiles())); });
  app.inputs = read_root_list<&Application::inputs>([&] { return root.getInputs(); }, read_binding);
  app.outputs =
      read_root_list<&Application::outputs>([&] { return root.getOutputs(); }, read_binding);
  app.weights =
      read_root_list<&Application::weights>([&] { return root.getWeights(); }, read_binding);
  app.host_exchange = at_field<&Application::host_exchange>(
      [&] { return read_host_exchange(root.getHostExchange()); });
  app.entry_points = read_root_list<&Application::entry_points>(
      [&] { return root.getEntryPoints(); },
      [](wire::EntryPoint::Reader entry) {
        return EntryPoint{
            .name = at_field<&EntryPoint::name>([&] { return read_text(entry.getName()); }),
            .command = entry.getCommand(),
            .external_syncs = entry.getExternalSyncs()};
      });
  app.device_config_writes = read_root_list<&Application::device_config_writes>(
      [&] { return root.getDeviceConfigWrites(); },
      [](wire::DeviceConfigWrite::Reader write) {
        return DeviceConfigWrite{.offset = write.getOffset(), .value = write.getValue()};
      });
  at_field<&Application::profile_tiles>([&] {
    const auto plans = struct_list(root.getProfileTiles());
    // For tiles read in place, only the checks are gathered and the records' profile_tiles stay
    // empty. Otherwise the records and checks are decoded together in one pass.
    if constexpr (detail::kReadsInPlace<Tile>)
      parts.plan_checks = detail::check_plans_in_place(plans);
    else
      app.profile_tiles = read_profile_tiles(plans, parts.plan_checks);
  });
  app.debug_symbols = read_root_list<&Application::debug_symbols>(
      [&] { return root.getDebugSymbols(); },
      [](wire::DebugSymbol::Reader symbol) {
        return DebugSymbol{
            .name = at_field<&DebugSymbol::name>([&] { return read_text(symbol.getName()); }),
            .address = symbol.getAddress()};
      });
  app.debug_regions = read_root_list<&Application::debug_regions>(
      [&] { return root.getDebugRegions(); },
      [](wire::DebugRegion::Reader region) {
        return DebugRegion{
            .physical_tile = region.getPhysicalTile(),
            .address = region.getAddress(),
            .size = region.getSize(),
            .name = at_field<&DebugRegion::name>([&] { return read_text(region.getName()); })};
      });
  return parts;
}

constexpr std::string_view kReadingAPackage = "reading an application package";

// Turns parts into owning records by moving the decoded tiles into records.tiles.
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
  // A decode failure is returned unchanged; validation runs only on a fully decoded package.
  auto parts =
      read_framed<wire::Application>(kReadingAPackage, "package", framed, decode_package<Tile>);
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

// Instantiations for the two tile kinds: records read by Application::read and views read by
// PackageView.
template Result<PackageParts<TileImage>> read_package_parts(const FramedMessage&);
template Result<PackageParts<TileView>> read_package_parts(const FramedMessage&);

}  // namespace detail

// Segment data is copied into the records, so the input span may be released once this returns.
Result<Application> Application::read(std::span<const std::uint8_t> input) {
  detail::log_event(LogLevel::Info, "reading application package");
  return read_framed(detail::frame_message(input, kReadingAPackage));
}

// Shares framing and decoding with the span overload; only the message source differs.
Result<Application> Application::read(std::istream& input) {
  detail::log_event(LogLevel::Info, "reading application package");
  return read_framed(detail::frame_message(input, kReadingAPackage));
}

}  // namespace vyr_package
