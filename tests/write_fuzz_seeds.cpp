// Writes the fuzz targets' seed corpus, made by the same writers and fixtures as the tests:
//   write_fuzz_seeds DIR   creates DIR/read_package, DIR/read_view, DIR/read_report and
//                          DIR/profile_report.

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>

#include "support/fixtures.hpp"
#include "support/messages.hpp"
#include "support/numbered_tiles.hpp"

namespace fs = std::filesystem;
using namespace vyr_test;

namespace {

// Writes bytes as the whole file at path, replacing any file already there.
void save(const fs::path& path, const std::vector<std::uint8_t>& bytes) {
  std::ofstream(path, std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes.data()),
             static_cast<std::streamsize>(bytes.size()));
}

std::vector<std::uint8_t> package_bytes(const Application& app) {
  std::vector<std::uint8_t> bytes;
  // Aborts if the package does not write, so no empty or partial seed is ever saved.
  if (!app.write(bytes)) std::abort();
  return bytes;
}

// The profile_report target's input: package length, clock, package, runtime output buffer.
std::vector<std::uint8_t> profile_input(const Application& app,
                                        const std::vector<std::uint8_t>& output) {
  const auto package = package_bytes(app);
  // A 12-byte header: the package length in 4 bytes, then the clock in 8, both copied in host byte
  // order; the length lets the rest be split into package and output.
  std::vector<std::uint8_t> input(12);
  const auto size = static_cast<std::uint32_t>(package.size());
  const std::uint64_t clock_hz = 1500000000;
  std::memcpy(input.data(), &size, 4);
  std::memcpy(input.data() + 4, &clock_hz, 8);
  input.insert(input.end(), package.begin(), package.end());
  input.insert(input.end(), output.begin(), output.end());
  return input;
}

// Adds the reference step again, numbered 1, so the plan has two steps in sequence. Adds two
// outputs on tile 0: 8 bytes at 0x4c000 and 12 bytes at 0x4c010, so their ranges do not overlap.
Application profiled_package() {
  Application app = reference_package();
  app.profile_tiles[0].steps.push_back(reference_step());
  app.profile_tiles[0].steps[1].local_index = 1;
  app.outputs = {
      Binding{.name = "logits",
              .dtype = "f32",
              .shape = {2},
              .slices = {{.tile = 0, .tile_address = 0x4c000, .file_offset = 0, .size = 8}}},
      Binding{.name = "profile.cycles",
              .dtype = "u32",
              .shape = {3},
              .slices = {{.tile = 0, .tile_address = 0x4c010, .file_offset = 0, .size = 12}}}};
  return app;
}

}  // namespace

int main(int argc, char** argv) {
  // Exits with 2 on wrong usage and with 1 when a report fails to write.
  if (argc != 2) {
    std::cerr << "usage: write_fuzz_seeds DIR\n";
    return 2;
  }
  const fs::path dir = argv[1];
  // Every target directory is made first, so each save below has its parent.
  for (const char* target : {"read_package", "read_view", "read_report", "profile_report"})
    fs::create_directories(dir / target);

  // Both package readers start from the same packages.
  for (const char* target : {"read_package", "read_view"}) {
    save(dir / target / "minimal", package_bytes(minimal_package()));
    save(dir / target / "reference", package_bytes(reference_package()));
    save(dir / target / "profiled", package_bytes(profiled_package()));
    // earlier_writer_package already returns bytes, so it is saved without package_bytes.
    save(dir / target / "earlier_writer", earlier_writer_package());
    // Chosen tile numbers, small enough to mutate quickly.
    save(dir / target / "colliding_ids", package_bytes(numbered_tiles(64, kCollidingStride, 256)));
  }

  std::vector<std::uint8_t> report;
  if (!reference_report().write(report)) return 1;
  save(dir / "read_report" / "reference", report);
  std::vector<std::uint8_t> empty_report;
  // A report with only its clock set.
  if (!ProfileReport{.clock_hz = 1}.write(empty_report)) return 1;
  save(dir / "read_report" / "empty", empty_report);

  const std::vector<std::uint8_t> run = {0,    0,    0x80, 0x3f, 0, 0, 0,    0x40, 0xf0, 0xff,
                                         0xff, 0xff, 0x10, 0,    0, 0, 0x20, 0,    0,    0};
  // The run output is paired with the profiled package, whose outputs it is read against.
  save(dir / "profile_report" / "profiled", profile_input(profiled_package(), run));
  std::cout << "seeds written to " << dir.string() << "\n";
  return 0;
}
