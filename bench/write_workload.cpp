// write-workload NAME DIR: writes a benchmark workload's package (DIR/NAME.vpkg) and runtime output
// buffer (DIR/NAME.run), so that other languages measure the very bytes the C++ benchmarks read.

#include <fstream>
#include <iostream>

#include "workloads.hpp"

namespace {

bool save(const std::string& path, const std::vector<std::uint8_t>& bytes) {
  std::ofstream file(path, std::ios::binary);
  file.write(reinterpret_cast<const char*>(bytes.data()),
             static_cast<std::streamsize>(bytes.size()));
  return static_cast<bool>(file);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::cerr << "usage: write-workload NAME DIR\n";
    return 2;
  }
  const std::string name = argv[1];
  const std::string stem = std::string(argv[2]) + "/" + name;
  const auto& w = vyr_bench::workload(name);
  if (!save(stem + ".vpkg", w.package) || !save(stem + ".run", w.run_output)) {
    std::cerr << "write-workload: cannot write " << stem << ".vpkg or .run\n";
    return 1;
  }
  return 0;
}
