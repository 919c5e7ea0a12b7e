/*
 * Builds the package's Cap'n Proto message directly from the records and reads one back field by
 * field, as a baseline for the library's own write and read. build_unchecked fills each top-level
 * list of the root in turn, with nested lists filled by the helpers above it, using the generated
 * builders and no validation. traverse walks the same structure with the generated readers and
 * folds every scalar, plus a cheap touch of each text and data field, into one 64-bit sum. The two
 * share only the schema, so a field added to one must be added to the other for the baseline to
 * stay a like-for-like comparison.
 */
#include "capnp_baseline.hpp"

namespace vyr_bench {

using namespace vyr_package;
namespace wire = application_capnp;

namespace {

// Wraps the string's bytes without copying them; the setter it is passed to copies them into the
// message, so the string only has to live through that call.
capnp::Text::Reader text(const std::string& value) {
  return capnp::Text::Reader(value.data(), value.size());
}

// `out` must already be initialised with bindings.size() elements; each element's shape and slices
// lists are sized here from the record before being filled.
void build_bindings(const std::vector<Binding>& bindings, capnp::List<wire::Binding>::Builder out) {
  for (unsigned i = 0; i < bindings.size(); ++i) {
    out[i].setName(text(bindings[i].name));
    out[i].setDtype(text(bindings[i].dtype));
    auto shape = out[i].initShape(bindings[i].shape.size());
    for (unsigned k = 0; k < bindings[i].shape.size(); ++k) shape.set(k, bindings[i].shape[k]);
    auto slices = out[i].initSlices(bindings[i].slices.size());
    for (unsigned k = 0; k < bindings[i].slices.size(); ++k) {
      const RegionSlice& s = bindings[i].slices[k];
      slices[k].setTile(s.tile);
      slices[k].setTileAddress(s.tile_address);
      slices[k].setFileOffset(s.file_offset);
      slices[k].setSize(s.size);
    }
  }
}

// Like build_bindings, expects `out` to be initialised to slices.size() elements by the caller.
void build_host_slices(const std::vector<HostSlice>& slices,
                       capnp::List<wire::HostSlice>::Builder out) {
  for (unsigned i = 0; i < slices.size(); ++i) {
    out[i].setPage(slices[i].page);
    out[i].setPageOffset(slices[i].page_offset);
    out[i].setFileOffset(slices[i].file_offset);
    out[i].setSize(slices[i].size);
  }
}

// Generic over any primitive list builder; the list must hold at least values.size() entries.
template <class List>
void set_numbers(List list, const std::vector<std::uint32_t>& values) {
  for (unsigned i = 0; i < values.size(); ++i) list.set(i, values[i]);
}

// Stands in for reading a text field: its length plus its first byte, so an empty text adds 0 and
// is never indexed. For "ab" the sum is 2 + 97 = 99.
std::uint64_t sum_text(capnp::Text::Reader value) {
  return value.size() + (value.size() ? value[0] : 0);
}

// Enum fields are cast to their 16-bit values so they can be added; each metadata pair and
// exchange activity of the step is visited once.
std::uint64_t traverse_step(profile_capnp::ProfileStep::Reader step) {
  std::uint64_t sum = step.getLocalIndex() + step.getPhase() + step.getEpoch() +
                      step.getExchangeEventCycles() + static_cast<std::uint16_t>(step.getKind()) +
                      sum_text(step.getOperation()) + sum_text(step.getKernel());
  for (auto m : step.getMetadata()) sum += sum_text(m.getName()) + sum_text(m.getValue());
  for (auto a : step.getExchangeActivities()) {
    sum += a.getFanout() + a.getPaired() + static_cast<std::uint16_t>(a.getKind()) +
           a.getStartCycle() + a.getEndCycle();
  }
  return sum;
}

// Visits each binding's name, dtype, every shape dimension and all four numbers of every slice.
std::uint64_t traverse_bindings(capnp::List<wire::Binding>::Reader bindings) {
  std::uint64_t sum = 0;
  for (auto b : bindings) {
    sum += sum_text(b.getName()) + sum_text(b.getDtype());
    for (auto d : b.getShape()) sum += d;
    for (auto s : b.getSlices())
      sum += s.getTile() + s.getTileAddress() + s.getFileOffset() + s.getSize();
  }
  return sum;
}

// Sums the four numbers of every host slice.
std::uint64_t traverse_host_slices(capnp::List<wire::HostSlice>::Reader slices) {
  std::uint64_t sum = 0;
  for (auto s : slices) sum += s.getPage() + s.getPageOffset() + s.getFileOffset() + s.getSize();
  return sum;
}

}  // namespace

// Sets every field without checking the records, so any input that fits the schema is accepted;
// the caller supplies the message builder and its arena.
void build_unchecked(const Application& app, capnp::MessageBuilder& message) {
  auto root = message.initRoot<wire::Application>();
  // Schema version and target are fixed here rather than taken from the records.
  root.setSchemaVersion(5);
  root.setCompilerVersion(text(app.compiler_version));
  root.setTarget("vyr21");
  root.setTileMemoryBase(kTileMemoryBase);
  root.setTileMemorySize(kTileMemorySize);
  // Each tile's segment list is sized from the record before any segment is written.
  auto tiles = root.initTiles(app.tiles.size());
  for (unsigned i = 0; i < app.tiles.size(); ++i) {
    const TileImage& tile = app.tiles[i];
    tiles[i].setPhysicalTile(tile.physical_tile);
    tiles[i].setEntryPoint(tile.entry_point);
    tiles[i].setCommandAddress(tile.command_address);
    tiles[i].setDiagnosticAddress(tile.diagnostic_address);
    auto segments = tiles[i].initSegments(tile.segments.size());
    for (unsigned k = 0; k < tile.segments.size(); ++k) {
      const Segment& s = tile.segments[k];
      segments[k].setAddress(s.address);
      segments[k].setMemorySize(s.memory_size);
      // The segment bytes are copied into the message, so on blob-heavy workloads this copy is
      // most of the build's work.
      segments[k].setData(capnp::Data::Reader(s.data.data(), s.data.size()));
      segments[k].setFlags(s.flags);
    }
  }
  // Inputs, outputs and weights share one layout, so one helper fills all three lists.
  build_bindings(app.inputs, root.initInputs(app.inputs.size()));
  build_bindings(app.outputs, root.initOutputs(app.outputs.size()));
  build_bindings(app.weights, root.initWeights(app.weights.size()));
  // The host exchange is a single struct; its pages, attach order and calls are nested lists sized
  // from the records.
  auto exchange = root.initHostExchange();
  exchange.setStartupMark(app.host_exchange.startup_mark);
  exchange.setCommandPage(app.host_exchange.command_page);
  exchange.setCommandOffset(app.host_exchange.command_offset);
  auto pages = exchange.initPages(app.host_exchange.pages.size());
  for (unsigned i = 0; i < app.host_exchange.pages.size(); ++i) {
    pages[i].setIndex(app.host_exchange.pages[i].index);
    pages[i].setSize(app.host_exchange.pages[i].size);
  }
  set_numbers(exchange.initAttachOrder(app.host_exchange.attach_order.size()),
              app.host_exchange.attach_order);
  auto calls = exchange.initCalls(app.host_exchange.calls.size());
  for (unsigned i = 0; i < app.host_exchange.calls.size(); ++i) {
    const HostCall& call = app.host_exchange.calls[i];
    calls[i].setName(text(call.name));
    calls[i].setCommand(call.command);
    calls[i].setPhases(call.phases);
    calls[i].setInvocations(call.invocations);
    set_numbers(calls[i].initInputBatchEnds(call.input_batch_ends.size()), call.input_batch_ends);
    set_numbers(calls[i].initOutputBatchEnds(call.output_batch_ends.size()),
                call.output_batch_ends);
    build_host_slices(call.inputs, calls[i].initInputs(call.inputs.size()));
    build_host_slices(call.outputs, calls[i].initOutputs(call.outputs.size()));
  }
  auto entries = root.initEntryPoints(app.entry_points.size());
  for (unsigned i = 0; i < app.entry_points.size(); ++i) {
    entries[i].setName(text(app.entry_points[i].name));
    entries[i].setCommand(app.entry_points[i].command);
    entries[i].setExternalSyncs(app.entry_points[i].external_syncs);
  }
  auto writes = root.initDeviceConfigWrites(app.device_config_writes.size());
  for (unsigned i = 0; i < app.device_config_writes.size(); ++i) {
    writes[i].setOffset(app.device_config_writes[i].offset);
    writes[i].setValue(app.device_config_writes[i].value);
  }
  // Profile plans nest three levels deep (tiles, steps, then metadata and activities), each list
  // initialised to its record's size before its elements are set.
  auto plans = root.initProfileTiles(app.profile_tiles.size());
  for (unsigned i = 0; i < app.profile_tiles.size(); ++i) {
    plans[i].setPhysicalTile(app.profile_tiles[i].physical_tile);
    auto steps = plans[i].initSteps(app.profile_tiles[i].steps.size());
    for (unsigned k = 0; k < app.profile_tiles[i].steps.size(); ++k) {
      const ProfileStep& step = app.profile_tiles[i].steps[k];
      auto out = steps[k];
      out.setLocalIndex(step.local_index);
      out.setPhase(step.phase);
      out.setEpoch(step.epoch);
      out.setOperation(text(step.operation));
      out.setKind(static_cast<profile_capnp::StepKind>(step.kind));
      out.setKernel(text(step.kernel));
      out.setExchangeEventCycles(step.exchange_event_cycles);
      auto metadata = out.initMetadata(step.metadata.size());
      for (unsigned m = 0; m < step.metadata.size(); ++m) {
        metadata[m].setName(text(step.metadata[m].name));
        metadata[m].setValue(text(step.metadata[m].value));
      }
      auto activities = out.initExchangeActivities(step.exchange_activities.size());
      for (unsigned a = 0; a < step.exchange_activities.size(); ++a) {
        const ProfileExchangeActivity& activity = step.exchange_activities[a];
        activities[a].setKind(static_cast<profile_capnp::ExchangeActivityKind>(activity.kind));
        activities[a].setStartCycle(activity.start_cycle);
        activities[a].setEndCycle(activity.end_cycle);
        activities[a].setFanout(activity.fanout);
        activities[a].setPaired(activity.paired);
      }
    }
  }
  auto symbols = root.initDebugSymbols(app.debug_symbols.size());
  for (unsigned i = 0; i < app.debug_symbols.size(); ++i) {
    symbols[i].setName(text(app.debug_symbols[i].name));
    symbols[i].setAddress(app.debug_symbols[i].address);
  }
  auto regions = root.initDebugRegions(app.debug_regions.size());
  for (unsigned i = 0; i < app.debug_regions.size(); ++i) {
    regions[i].setPhysicalTile(app.debug_regions[i].physical_tile);
    regions[i].setAddress(app.debug_regions[i].address);
    regions[i].setSize(app.debug_regions[i].size);
    regions[i].setName(text(app.debug_regions[i].name));
  }
}

// The sum is unsigned and wraps modulo 2^64, so very large workloads cannot overflow into
// undefined behaviour; its value only matters as a result the optimiser must keep.
std::uint64_t traverse(wire::Application::Reader root) {
  std::uint64_t sum = root.getSchemaVersion() + root.getTileMemoryBase() +
                      root.getTileMemorySize() + sum_text(root.getTarget()) +
                      sum_text(root.getCompilerVersion());
  for (auto tile : root.getTiles()) {
    sum += tile.getPhysicalTile() + tile.getEntryPoint() + tile.getCommandAddress() +
           tile.getDiagnosticAddress();
    // Segment data is not streamed: only its size and last byte are read, so this measures
    // reaching the bytes, not scanning them.
    for (auto s : tile.getSegments()) {
      const auto data = s.getData();
      // An empty segment adds 0 instead of indexing data[-1].
      sum += s.getAddress() + s.getMemorySize() + s.getFlags() + data.size() +
             (data.size() ? data[data.size() - 1] : 0);
    }
  }
  // All three binding lists go through the same walk that build_bindings mirrors.
  sum += traverse_bindings(root.getInputs()) + traverse_bindings(root.getOutputs()) +
         traverse_bindings(root.getWeights());
  const auto exchange = root.getHostExchange();
  sum += exchange.getStartupMark() + exchange.getCommandPage() + exchange.getCommandOffset();
  for (auto p : exchange.getPages()) sum += p.getIndex() + p.getSize();
  for (auto a : exchange.getAttachOrder()) sum += a;
  // Each call adds its scalars, both host-slice lists and both batch-end lists.
  for (auto call : exchange.getCalls()) {
    sum += sum_text(call.getName()) + call.getCommand() + call.getPhases() + call.getInvocations();
    sum += traverse_host_slices(call.getInputs()) + traverse_host_slices(call.getOutputs());
    for (auto e : call.getInputBatchEnds()) sum += e;
    for (auto e : call.getOutputBatchEnds()) sum += e;
  }
  for (auto e : root.getEntryPoints())
    sum += sum_text(e.getName()) + e.getCommand() + e.getExternalSyncs();
  for (auto w : root.getDeviceConfigWrites()) sum += w.getOffset() + w.getValue();
  // Step walks are delegated to traverse_step, which reads the same fields build_unchecked sets on
  // each step.
  for (auto plan : root.getProfileTiles()) {
    sum += plan.getPhysicalTile();
    for (auto step : plan.getSteps()) sum += traverse_step(step);
  }
  // Debug symbols and regions close the walk in the same order the builder fills them.
  for (auto s : root.getDebugSymbols()) sum += sum_text(s.getName()) + s.getAddress();
  for (auto r : root.getDebugRegions())
    sum += r.getPhysicalTile() + r.getAddress() + r.getSize() + sum_text(r.getName());
  return sum;
}

}  // namespace vyr_bench
