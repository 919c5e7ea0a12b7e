/*
 * Builds the fixture packages and profile report the test suites share. minimal_package is the
 * smallest valid application; reference_package adds one entry to each optional list on top of it,
 * using reference_step and batched_host_exchange. reference_report is separate: four samples on
 * one tile, whose cycle counters cross the 32-bit wrap.
 */
#include "support/fixtures.hpp"

namespace vyr_test {

// The segment holds 4 data bytes in 8 bytes of memory, so 4 bytes are zero-filled.
Application minimal_package() {
  Application app;
  app.tiles.push_back(TileImage{
      .physical_tile = 0,
      .entry_point = 0x4c000,
      .command_address = 0x4c100,
      .diagnostic_address = 0x4c200,
      .segments = {Segment{.address = 0x4c000, .memory_size = 8, .data = {1, 2, 3, 4}, .flags = 5}},
  });
  return app;
}

// The two activities are listed out of cycle order: the Receive from 3 to 11 comes before the
// PartnerBusy from 1 to 3.
ProfileStep reference_step() {
  return ProfileStep{
      .local_index = 0,
      .phase = 7,
      .epoch = 0,
      .operation = "operation.0",
      .kind = StepKind::Compute,
      .kernel = "kernel",
      .metadata = {{"reason", "OperatorKernel"}},
      .exchange_activities =
          {
              {.fanout = 2,
               .paired = true,
               .kind = ExchangeActivityKind::Receive,
               .start_cycle = 3,
               .end_cycle = 11},
              {.fanout = 2,
               .paired = true,
               .kind = ExchangeActivityKind::PartnerBusy,
               .start_cycle = 1,
               .end_cycle = 3},
          },
      .exchange_event_cycles = 13,
  };
}

// The two inputs are 16 bytes each, at offsets 0 and 4096 of page 1, and follow each other in the
// file at offsets 0 and 16. The batch end lists hold 2 and 1, the counts of inputs and outputs.
HostExchange batched_host_exchange() {
  return HostExchange{
      .startup_mark = 1,
      .command_page = 0,
      .command_offset = 0,
      .pages = {{.index = 0, .size = 4096}, {.index = 1, .size = 8192}},
      .attach_order = {0, 1},
      .calls = {HostCall{
          .name = "batched",
          .command = 2,
          .phases = 4,
          .inputs = {{.page = 1, .page_offset = 0, .file_offset = 0, .size = 16},
                     {.page = 1, .page_offset = 4096, .file_offset = 16, .size = 16}},
          .outputs = {{.page = 1, .page_offset = 0, .file_offset = 0, .size = 32}},
          .invocations = 1,
          .input_batch_ends = {2},
          .output_batch_ends = {1},
      }},
  };
}

Application reference_package() {
  Application app = minimal_package();
  // Profile plan for the same physical tile as the minimal package's only tile.
  app.profile_tiles.push_back(TileProfilePlan{.physical_tile = 0, .steps = {reference_step()}});
  app.device_config_writes.push_back({.offset = 0x4018, .value = 0xC000000D});
  app.debug_symbols.push_back({.name = "kernel", .address = 0x4c000});
  app.debug_regions.push_back(
      {.physical_tile = 0xFFFFFFFF, .address = 0x4c000, .size = 8, .name = "linked executable"});
  app.host_exchange = batched_host_exchange();
  return app;
}

ProfileReport reference_report() {
  // A 1.5 GHz clock, with all samples on physical tile 17.
  ProfileReport report{.clock_hz = 1500000000, .tiles = {TileProfile{.physical_tile = 17}}};
  const StepKind kinds[] = {StepKind::Exchange, StepKind::Compute, StepKind::Synchronization,
                            StepKind::Idle};
  for (std::uint32_t i = 0; i < 4; ++i) {
    // Each sample takes the next step kind in order, so sample i has local index i and kind
    // kinds[i].
    ProfileStep step{.local_index = i,
                     .phase = 5,
                     .epoch = 8,
                     .operation = "accumulate",
                     .kind = kinds[i],
                     .kernel = "gemm_f32_accumulate",
                     .metadata = {{"innerBlock", "8"}},
                     .exchange_event_cycles = 9};
    // Only the first sample carries exchange activities. The others keep empty lists.
    if (i == 0) {
      step.exchange_activities = {{.fanout = 2,
                                   .paired = true,
                                   .kind = ExchangeActivityKind::Send,
                                   .start_cycle = 2,
                                   .end_cycle = 6},
                                  {.fanout = 2,
                                   .paired = true,
                                   .kind = ExchangeActivityKind::PartnerBusy,
                                   .start_cycle = 6,
                                   .end_cycle = 8}};
    }
    // Start times sit just below 2^32 and end times just above 0. For i = 0 the span is 11 cycles
    // to the wrap plus 7 after it, which is 18.
    report.tiles[0].samples.push_back(
        CycleSample{.step = step, .start_cycle = 4294967285u + i, .end_cycle = 7 + i});
  }
  return report;
}

}  // namespace vyr_test
