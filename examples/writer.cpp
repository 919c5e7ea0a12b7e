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
  Application app;
  for (std::uint32_t tile : {0u, 1u}) {
    app.tiles.push_back({.physical_tile = tile,
                         .entry_point = kTileMemoryBase,
                         .segments = {{.address = kTileMemoryBase,
                                       .memory_size = 0x100,
                                       .data = {0x13, 0x00, 0x00, 0x00},
                                       .flags = 5}}});
    // Each tile time-stamps the start of its plan and the end of each of its two steps.
    app.profile_tiles.push_back({.physical_tile = tile,
                                 .steps = {{.local_index = 0,
                                            .operation = "matmul",
                                            .kind = StepKind::Compute,
                                            .kernel = "matmul_f32"},
                                           {.local_index = 1, .kind = StepKind::Synchronization}}});
  }
  // The input is split over both tiles; the output lives on tile 1.
  app.inputs.push_back(
      {.name = "x",
       .dtype = "f32",
       .shape = {8},
       .slices = {{.tile = 0, .tile_address = 0x4d000, .size = 16},
                  {.tile = 1, .tile_address = 0x4d000, .file_offset = 16, .size = 16}}});
  app.outputs.push_back({.name = "y",
                         .dtype = "f32",
                         .shape = {4},
                         .slices = {{.tile = 1, .tile_address = 0x4e000, .size = 16}}});
  // The cycle counters each run returns after "y": three 32-bit values per tile.
  app.outputs.push_back(
      {.name = std::string(kProfileCyclesOutput),
       .dtype = "u32",
       .shape = {6},
       .slices = {{.tile = 0, .tile_address = 0x4f000, .size = 12},
                  {.tile = 1, .tile_address = 0x4f000, .file_offset = 12, .size = 12}}});

  std::vector<std::uint8_t> bytes;
  if (auto written = app.write(bytes);
      !written) {  // validates first: nothing is written if invalid
    std::cerr << "writer: " << written.error().to_string() << '\n';
    return 1;
  }
  std::ofstream(argv[1], std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes.data()),
             static_cast<std::streamsize>(bytes.size()));
  std::cout << "wrote " << bytes.size() << " bytes to " << argv[1] << '\n';
  return 0;
}
