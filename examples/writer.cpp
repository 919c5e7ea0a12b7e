// Builds a two-tile package (an input, an output, a profiling plan) and writes it to a file.
// Usage: writer PACKAGE

#include <vyr_package/vyr_package.hpp>

#include <fstream>
#include <iostream>

using namespace vyr_package;

int main(int argc, char** argv) {
  if (argc != 2) {
    std::cerr << "usage: writer PACKAGE\n";
    return 2;
  }
  // The input "x" is split over both tiles and the output "y" lives on tile 1. After "y", a run
  // returns each tile's cycle counters: the start of its plan and the end of each step.
  Binding x{.name = "x", .dtype = "f32", .shape = {8}};
  Binding y{.name = "y", .dtype = "f32", .shape = {4}};
  y.slices = {{.tile = 1, .tile_address = 0x4e000, .size = 16}};
  Binding cycles{.name = std::string(kProfileCyclesOutput), .dtype = "u32", .shape = {6}};
  Application app;
  for (std::uint32_t tile : {0u, 1u}) {
    app.tiles.push_back({.physical_tile = tile, .entry_point = kTileMemoryBase});
    app.tiles.back().segments = {
        {.address = kTileMemoryBase, .memory_size = 0x100, .data = {0x13, 0, 0, 0}, .flags = 5}};
    x.slices.push_back(
        {.tile = tile, .tile_address = 0x4d000, .file_offset = 16 * tile, .size = 16});
    cycles.slices.push_back(
        {.tile = tile, .tile_address = 0x4f000, .file_offset = 12 * tile, .size = 12});
    app.profile_tiles.push_back({.physical_tile = tile});
    app.profile_tiles.back().steps = {
        {.local_index = 0,
         .operation = "matmul",
         .kind = StepKind::Compute,
         .kernel = "matmul_f32"},
        {.local_index = 1, .operation = "matmul", .kind = StepKind::Synchronization}};
  }
  app.inputs = {x};
  app.outputs = {y, cycles};

  std::vector<std::uint8_t> bytes;
  if (auto written = app.write(bytes); !written) {  // validates first; writes nothing if invalid
    std::cerr << "writer: " << written.error().to_string() << '\n';
    return 1;
  }
  std::ofstream file(argv[1], std::ios::binary);
  if (!file.write(reinterpret_cast<const char*>(bytes.data()), std::ssize(bytes))) {
    std::cerr << "writer: cannot write " << argv[1] << '\n';
    return 1;
  }
  std::cout << "wrote " << bytes.size() << " bytes to " << argv[1] << '\n';
  return 0;
}
