// Reads Google Benchmark's JSON output and prints the performance goals as measured ratios.

#include <cstdio>
#include <fstream>
#include <iostream>
#include <map>
#include <nlohmann/json.hpp>
#include <string>

namespace {

struct Measure {
  double real_time = 0;
  double bytes_per_second = 0;
};

struct Goal {
  const char* what;
  std::string numerator;
  std::string denominator;
  double limit;
  bool per_byte;  // compare cost per byte (scaling) rather than time
};

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::cerr << "usage: ratio_table BENCHMARK_JSON\n";
    return 2;
  }
  std::ifstream in(argv[1]);
  const auto json = nlohmann::json::parse(in);
  std::map<std::string, Measure> measured;
  for (const auto& run : json["benchmarks"]) {
    // With repetitions, the median stands for the benchmark; without, the single run does.
    const std::string aggregate = run.value("aggregate_name", "");
    if (!aggregate.empty() && aggregate != "median") continue;
    std::string name = run.value("run_name", run["name"].get<std::string>());
    if (const auto suffix = name.find("/real_time"); suffix != std::string::npos)
      name.erase(suffix);
    measured[name] = Measure{run["real_time"].get<double>(), run.value("bytes_per_second", 0.0)};
  }
  const Goal goals[] = {
      {"write, blob-heavy vs memcpy", "write/blob_heavy", "memcpy/blob_heavy", 1.5, false},
      {"read from a span, blob-heavy vs memcpy", "read_span/blob_heavy", "memcpy/blob_heavy", 1.5,
       false},
      {"read from a stream, blob-heavy vs memcpy", "read_stream/blob_heavy", "memcpy/blob_heavy",
       2.5, false},
      {"write, metadata-heavy vs plain Cap'n Proto build", "write/metadata_heavy",
       "capnp_build/metadata_heavy", 1.5, false},
      {"read, metadata-heavy vs plain Cap'n Proto traversal", "read_span/metadata_heavy",
       "capnp_traverse/metadata_heavy", 2.5, false},
      {"validate vs read, metadata-heavy", "validate/metadata_heavy", "read_span/metadata_heavy",
       0.5, false},
      {"write: cost per byte, 10x larger (blob)", "write/blob_heavy", "write/blob_tenth", 1.2,
       true},
      {"read: cost per byte, 10x larger (blob)", "read_span/blob_heavy", "read_span/blob_tenth",
       1.2, true},
      {"tile images: cost per byte, 10x larger", "tile_image/blob_heavy", "tile_image/blob_tenth",
       1.2, true},
      {"write: cost per element, 10x larger (metadata)", "write/metadata_heavy",
       "write/metadata_tenth", 1.2, true},
      {"read: cost per element, 10x larger (metadata)", "read_span/metadata_heavy",
       "read_span/metadata_tenth", 1.2, true},
      {"validate: cost per element, 10x larger", "validate/metadata_heavy",
       "validate/metadata_tenth", 1.2, true},
      {"profile report: cost per element, 10x larger", "profile_report/metadata_heavy",
       "profile_report/metadata_tenth", 1.2, true},
      {"report write: cost per element, 10x larger", "report_write/metadata_heavy",
       "report_write/metadata_tenth", 1.2, true},
      {"report read: cost per element, 10x larger", "report_read/metadata_heavy",
       "report_read/metadata_tenth", 1.2, true},
  };
  std::printf("\n| %-52s | %8s | %6s | %-4s |\n", "ratio", "measured", "goal", "met");
  std::printf("|%s|%s|%s|%s|\n", std::string(54, '-').c_str(), std::string(10, '-').c_str(),
              std::string(8, '-').c_str(), std::string(6, '-').c_str());
  int missed = 0;
  for (const Goal& goal : goals) {
    const auto a = measured.find(goal.numerator), b = measured.find(goal.denominator);
    if (a == measured.end() || b == measured.end()) {
      std::printf("| %-52s | %8s | %6.2f | %-4s |\n", goal.what, "missing", goal.limit, "?");
      continue;
    }
    // Cost per byte grows with time over bytes, i.e. inversely with throughput.
    const double ratio = goal.per_byte ? b->second.bytes_per_second / a->second.bytes_per_second
                                       : a->second.real_time / b->second.real_time;
    const bool met = ratio <= goal.limit;
    missed += met ? 0 : 1;
    std::printf("| %-52s | %8.2f | %6.2f | %-4s |\n", goal.what, ratio, goal.limit,
                met ? "yes" : "no");
  }
  std::printf("\n%d of %zu goals met\n", static_cast<int>(std::size(goals)) - missed,
              std::size(goals));
  return 0;
}
