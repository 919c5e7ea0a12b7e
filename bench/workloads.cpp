/*
 * Builds deterministic `Application` values for the benchmarks: blob-heavy ones dominated by
 * segment bytes, metadata-heavy ones of many small records, and profiled runs with one 200-step
 * plan per tile. `workload` builds each named case once under a mutex and caches it, then
 * serializes it with `Application::write` into `package` and fills `run_output` with a synthetic
 * buffer covering every output binding. `records_bytes` estimates the heap the in-memory records
 * occupy. The estimate sizes a memory-bound baseline for comparison.
 */
#include "workloads.hpp"

#include "numbered_tiles.hpp"

#include <cmath>
#include <map>
#include <memory>
#include <mutex>
#include <stdexcept>

namespace vyr_bench {

using namespace vyr_package;

namespace {

std::uint32_t scaled(double count, double scale) {
  // Rounds to the nearest count. Example: 1472 × 0.1 = 147.2 gives 147, and 20000 × 0.1 gives
  // 2000.
  return static_cast<std::uint32_t>(std::lround(count * scale));
}

std::vector<std::uint8_t> pattern(std::size_t size, std::uint32_t seed) {
  std::vector<std::uint8_t> bytes(size);
  // The seed is scrambled multiplicatively so that neighbouring seeds start far apart. Unsigned
  // wraparound is well defined, so the same size and seed always give the same bytes.
  std::uint32_t state = seed * 2654435761u + 1;
  for (auto& byte : bytes) {
    state = state * 1664525u + 1013904223u;
    // A linear congruential step whose top byte is kept, because the low bits of such a generator
    // repeat with short periods.
    byte = static_cast<std::uint8_t>(state >> 24);
  }
  return bytes;
}

Binding binding(std::string name, std::uint32_t tiles, std::uint32_t slices,
                std::uint64_t slice_size, std::uint32_t first_tile) {
  // The shape is slices × (slice_size / 4) f32 elements.
  Binding out{.name = std::move(name),
              .dtype = "f32",
              .shape = {slices, static_cast<std::uint32_t>(slice_size / 4)}};
  for (std::uint32_t i = 0; i < slices; ++i) {
    // Slice i goes to tile (first_tile + i) mod `tiles`, so `tiles` must be nonzero. Tile
    // addresses cycle through 16 windows of `slice_size`, and file offsets are contiguous. Example
    // with slice_size 4096 and i = 17: address kTileMemoryBase + 4096, file offset 69,632.
    out.slices.push_back(
        {.tile = (first_tile + i) % tiles,
         .tile_address = kTileMemoryBase + static_cast<std::uint32_t>((i % 16) * slice_size),
         .file_offset = i * slice_size,
         .size = slice_size});
  }
  return out;
}

// The "profile.cycles" output for the plans of `app`, one record per planned tile.
Binding cycles_binding(const Application& app) {
  Binding out{.name = std::string(kProfileCyclesOutput), .dtype = "u32"};
  std::uint64_t offset = 0;
  for (const TileProfilePlan& plan : app.profile_tiles) {
    // One u32 per step plus one more. Example: 200 steps give 804 bytes.
    const std::uint64_t size = 4 * (plan.steps.size() + 1);
    out.slices.push_back({.tile = plan.physical_tile,
                          .tile_address = kTileMemoryBase,
                          .file_offset = offset,
                          .size = size});
    offset += size;
  }
  // The shape is the total count of u32 values across all plans.
  out.shape = {static_cast<std::uint32_t>(offset / 4)};
  return out;
}

std::vector<std::uint8_t> run_output_for(const Application& app) {
  std::uint64_t total = 0;
  // Assumes every output's `byte_len` succeeds, since the result is dereferenced unchecked.
  for (const Binding& output : app.outputs) total += *output.byte_len();
  std::vector<std::uint8_t> buffer(total);
  for (std::size_t at = 0; at + 4 <= buffer.size(); at += 4) {
    // Each 4-byte word is written little-endian with at × 3, so word k holds 12k. Example: at = 8
    // gives 24, stored as 18 00 00 00. Trailing bytes past the last whole word stay zero.
    const std::uint32_t value = static_cast<std::uint32_t>(at * 3);
    for (int i = 0; i < 4; ++i) buffer[at + i] = static_cast<std::uint8_t>(value >> (8 * i));
  }
  return buffer;
}

}  // namespace

Application blob_heavy(std::uint32_t tiles) {
  Application app;
  app.compiler_version = "bench 1.0";
  for (std::uint32_t tile = 0; tile < tiles; ++tile) {
    // Each tile's single segment holds kTileMemorySize pattern bytes seeded by the tile index, so
    // tiles differ.
    app.tiles.push_back(TileImage{.physical_tile = tile,
                                  .entry_point = kTileMemoryBase,
                                  .segments = {Segment{.address = kTileMemoryBase,
                                                       .memory_size = kTileMemorySize,
                                                       .data = pattern(kTileMemorySize, tile),
                                                       .flags = 5}}});
  }
  // Each binding starts on a different tile so their slices spread differently.
  app.inputs = {binding("input", tiles, 4, 4096, 0)};
  app.outputs = {binding("output", tiles, 4, 4096, 1)};
  app.weights = {binding("weights", tiles, 8, 16384, 2)};
  return app;
}

Application metadata_heavy(double scale) {
  Application app;
  app.compiler_version = "bench 1.0";
  const std::uint32_t tiles = scaled(1472, scale);
  for (std::uint32_t tile = 0; tile < tiles; ++tile) {
    TileImage image{.physical_tile = tile, .entry_point = kTileMemoryBase};
    // Sixteen segments 0x1000 apart, each reserving 0x800 bytes of memory but carrying only 32
    // data bytes. The seed tile × 16 + s is distinct per segment.
    for (std::uint32_t s = 0; s < 16; ++s) {
      image.segments.push_back(Segment{.address = kTileMemoryBase + s * 0x1000,
                                       .memory_size = 0x800,
                                       .data = pattern(32, tile * 16 + s),
                                       .flags = s});
    }
    app.tiles.push_back(std::move(image));
  }
  const std::uint32_t bindings = scaled(20000, scale);
  for (std::uint32_t i = 0; i < bindings; ++i) {
    // Round-robin across input, weights and output. At 20,000 bindings that gives 6,667 inputs,
    // 6,667 weights and 6,666 outputs.
    auto& list = i % 3 == 0 ? app.inputs : i % 3 == 1 ? app.weights : app.outputs;
    list.push_back(binding("tensor." + std::to_string(i), tiles, 8, 256, i));
  }
  HostExchange& exchange = app.host_exchange;
  // Page 1 is 4 GiB, which needs a 64-bit shift.
  exchange.pages = {{.index = 0, .size = 1 << 16}, {.index = 1, .size = std::uint64_t{1} << 32}};
  exchange.attach_order = {0, 1};
  const std::uint32_t calls = scaled(1000, scale);
  for (std::uint32_t c = 0; c < calls; ++c) {
    HostCall call{.name = "call." + std::to_string(c), .command = c, .phases = 2, .invocations = 1};
    for (std::uint32_t s = 0; s < 64; ++s) {
      // The first 32 slices are inputs and the last 32 are outputs. Page offsets run to 63 × 4096,
      // while file offsets repeat 0 to 31 × 4096 on each side.
      auto& slices = s < 32 ? call.inputs : call.outputs;
      slices.push_back({.page = 1,
                        .page_offset = std::uint64_t{s} * 4096,
                        .file_offset = (s % 32) * 4096ull,
                        .size = 4096});
    }
    // The ends 8, 16, 24 and 32 split each side's 32 slices into four batches of 8.
    for (std::uint32_t end = 8; end <= 32; end += 8) {
      call.input_batch_ends.push_back(end);
      call.output_batch_ends.push_back(end);
    }
    exchange.calls.push_back(std::move(call));
  }
  for (std::uint32_t tile = 0; tile < tiles; ++tile) {
    TileProfilePlan plan{.physical_tile = tile};
    for (std::uint32_t i = 0; i < 200; ++i) {
      // The 200 steps form 20 phases of 10 and 50 operations of 4. Kinds cycle through the first
      // four StepKind values and kernels through 7 names, and each step has one send and one
      // receive activity.
      plan.steps.push_back(
          ProfileStep{.local_index = i,
                      .phase = i / 10,
                      .epoch = 1,
                      .operation = "operation." + std::to_string(i / 4),
                      .kind = static_cast<StepKind>(i % 4),
                      .kernel = "kernel_" + std::to_string(i % 7),
                      .metadata = {{"reason", "OperatorKernel"}},
                      .exchange_activities = {{.fanout = 2,
                                               .paired = true,
                                               .kind = ExchangeActivityKind::Send,
                                               .start_cycle = i,
                                               .end_cycle = i + 9},
                                              {.fanout = 1,
                                               .paired = false,
                                               .kind = ExchangeActivityKind::Receive,
                                               .start_cycle = i + 2,
                                               .end_cycle = i + 12}},
                      .exchange_event_cycles = i});
    }
    app.profile_tiles.push_back(std::move(plan));
  }
  // Built after the plans because it reads `app.profile_tiles`, and it becomes the last output.
  app.outputs.push_back(cycles_binding(app));
  for (std::uint32_t i = 0; i < 64; ++i)
    app.device_config_writes.push_back({.offset = 4 * i, .value = i});
  return app;
}

Application profiled_run(std::uint32_t tiles) {
  Application app;
  app.compiler_version = "bench 1.0";
  const char* kernels[] = {"matmul_f32", "conv3x3_u8", "relu_u8", "gather", "barrier"};
  for (std::uint32_t tile = 0; tile < tiles; ++tile) {
    app.tiles.push_back(TileImage{.physical_tile = tile,
                                  .entry_point = kTileMemoryBase,
                                  .segments = {Segment{.address = kTileMemoryBase,
                                                       .memory_size = 0x100,
                                                       .data = pattern(32, tile),
                                                       .flags = 5}}});
    TileProfilePlan plan{.physical_tile = tile};
    for (std::uint32_t i = 0; i < 200; ++i) {
      plan.steps.push_back(ProfileStep{.local_index = i,
                                       .phase = i / 10,
                                       .operation = "operation." + std::to_string(i / 4),
                                       .kind = static_cast<StepKind>(i % 4),
                                       .kernel = kernels[i % 5]});
    }
    app.profile_tiles.push_back(std::move(plan));
  }
  app.outputs.push_back(cycles_binding(app));
  return app;
}

const Workload& workload(const std::string& name) {
  static std::mutex mutex;
  static std::map<std::string, std::unique_ptr<Workload>> built;
  // The lock is held through the whole build, so concurrent first requests for different names run
  // one after another.
  std::lock_guard lock(mutex);
  // Map nodes and the owned `Workload` never move, so the returned reference stays valid. An
  // unknown name leaves a null entry behind, and a later call throws again.
  auto& slot = built[name];
  if (!slot) {
    Application app;
    if (name == "profile_million") {
      app = profiled_run(5000);
    } else if (name == "blob_heavy") {
      app = blob_heavy(256);
    } else if (name == "blob_tenth") {
      app = blob_heavy(26);
    } else if (name == "metadata_heavy") {
      app = metadata_heavy(1.0);
    } else if (name == "metadata_tenth") {
      app = metadata_heavy(0.1);
    } else if (name == "colliding_ids") {
      app = vyr_test::numbered_tiles(65000, vyr_test::kCollidingStride, 200000);
    } else if (name == "sequential_ids") {
      app = vyr_test::numbered_tiles(65000, 1, 200000);
    } else {
      throw std::invalid_argument("unknown workload " + name);
    }
    // The app is moved into the slot first, so writing and the run output both read `slot->app`.
    slot = std::make_unique<Workload>(Workload{.name = name, .app = std::move(app)});
    if (const auto written = slot->app.write(slot->package); !written) {
      throw std::runtime_error("workload " + name +
                               " does not write: " + written.error().to_string());
    }
    slot->run_output = run_output_for(slot->app);
  }
  return *slot;
}

namespace {

std::size_t binding_bytes(const Binding& binding) {
  // An estimate: record sizes plus text, shape and slice bytes, ignoring allocator overhead and
  // spare capacity.
  return sizeof(Binding) + binding.name.size() + binding.dtype.size() +
         binding.shape.size() * sizeof(std::uint32_t) + binding.slices.size() * sizeof(RegionSlice);
}

std::size_t step_bytes(const ProfileStep& step) {
  std::size_t bytes = sizeof(ProfileStep) + step.operation.size() + step.kernel.size() +
                      step.exchange_activities.size() * sizeof(ProfileExchangeActivity);
  for (const ProfileMetadata& entry : step.metadata)
    bytes += sizeof(ProfileMetadata) + entry.name.size() + entry.value.size();
  return bytes;
}

}  // namespace

std::size_t records_bytes(const Application& app) {
  // Segment data dominates blob-heavy apps, where each tile adds kTileMemorySize bytes.
  // Metadata-heavy apps are dominated by the many fixed-size records.
  std::size_t bytes = sizeof(Application);
  for (const TileImage& tile : app.tiles) {
    bytes += sizeof(TileImage);
    for (const Segment& segment : tile.segments) bytes += sizeof(Segment) + segment.data.size();
  }
  // The three binding lists are walked through pointers, so none is copied.
  for (const auto* bindings : {&app.inputs, &app.outputs, &app.weights}) {
    for (const Binding& binding : *bindings) bytes += binding_bytes(binding);
  }
  for (const HostCall& call : app.host_exchange.calls) {
    // Each host call counts its record, its name, its slices and its batch-end arrays.
    bytes += sizeof(HostCall) + call.name.size() +
             (call.inputs.size() + call.outputs.size()) * sizeof(HostSlice) +
             (call.input_batch_ends.size() + call.output_batch_ends.size()) * sizeof(std::uint32_t);
  }
  for (const TileProfilePlan& plan : app.profile_tiles) {
    bytes += sizeof(TileProfilePlan);
    for (const ProfileStep& step : plan.steps) bytes += step_bytes(step);
  }
  return bytes;
}

}  // namespace vyr_bench
