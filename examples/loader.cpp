// Reads a package file, builds each tile's memory image, and extracts one output from the buffer
// a run returned. Usage: loader PACKAGE RUN_OUTPUT OUTPUT_NAME

#include <vyr_package/vyr_package.hpp>

#include <cstdio>
#include <fstream>
#include <iostream>
#include <iterator>

using namespace vyr_package;

int fail(const PackageError& error) {
  std::cerr << "loader: " << error.to_string() << '\n';
  return 1;
}

int main(int argc, char** argv) {
  if (argc != 4) {
    std::cerr << "usage: loader PACKAGE RUN_OUTPUT OUTPUT_NAME\n";
    return 2;
  }
  std::ifstream file(argv[1], std::ios::binary);
  std::ifstream run_file(argv[2], std::ios::binary);
  if (!file || !run_file) {
    std::cerr << "loader: cannot open " << (file ? argv[2] : argv[1]) << '\n';
    return 1;
  }
  const Result<Application> app = Application::read(file);  // checks the header, then validates
  if (!app) return fail(app.error());

  for (const TileImage& tile : app->tiles) {
    const auto image = app->tile_image(tile.physical_tile);
    if (!image) return fail(image.error());
    // The loader copies this to the tile's memory from its lowest segment address on.
    std::printf("tile %u: image of %zu bytes\n", tile.physical_tile, image->size());
  }

  const std::vector<std::uint8_t> run{std::istreambuf_iterator<char>(run_file), {}};
  const auto output = app->output_binding(argv[3]);
  if (!output) return fail(output.error());
  const auto size = output->binding.byte_len();
  if (!size) return fail(size.error());
  if (*size > run.size() || output->base > run.size() - *size)
    return fail(PackageError::invalid("run output too short"));
  std::printf("%s: %llu bytes at offset %llu:", argv[3], static_cast<unsigned long long>(*size),
              static_cast<unsigned long long>(output->base));
  for (std::uint64_t i = 0; i < *size; ++i) std::printf(" %02x", run[output->base + i]);
  std::printf("\n");
  return 0;
}
