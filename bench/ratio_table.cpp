// Reads Google Benchmark's JSON output and prints the performance goals as measured ratios.

#include <cstdio>
#include <fstream>
#include <iostream>
#include <map>
#include <nlohmann/json.hpp>
#include <string>

namespace {

// One benchmark's figures, keyed in `measured` by its name. `bytes_per_second` stays 0 when the
// JSON run has no such counter.
struct Measure {
  double real_time = 0;
  double bytes_per_second = 0;
};

// One row of a table. `numerator` and `denominator` are keys of `measured`, such as
// "write/blob_heavy". In the export table a `limit` of 0 marks a row that is printed but never
// counted as met or missed.
struct Goal {
  const char* what;
  std::string numerator;
  std::string denominator;
  double limit;
  // For scaling goals: the baseline whose own growth in cost per byte, between the same two
  // sizes, is what the machine imposes (page faults, caches); empty for time ratios.
  std::string baseline = {};
  // Whether the limit holds for the growth net of the baseline's (a goal set on the code alone)
  // rather than for the growth as measured.
  bool net = false;
};

// Exports of one report compared per output byte: the time each takes per byte it writes, over
// the time the JSON form (`vyr-package to-json`) takes per byte. Returns how many goals were
// missed.
int print_report_export_goals(const std::map<std::string, Measure>& measured) {
  // Each ratio is to-json's throughput over the export's. Because throughput is bytes over time,
  // this equals the export's time per output byte over to-json's. The jsonl row has limit 0, so it
  // is shown for information only.
  const Goal goals[] = {
      {"report --format trace vs to-json, per output byte", "report_trace/metadata_heavy",
       "report_to_json/metadata_heavy", 2.0},
      {"report --format csv vs to-json, per output byte", "report_csv/metadata_heavy",
       "report_to_json/metadata_heavy", 2.0},
      {"report --format jsonl vs to-json, per output byte", "report_jsonl/metadata_heavy",
       "report_to_json/metadata_heavy", 0},
  };
  std::printf(
      "\nReport exports, time per output byte over to-json's (294,400 samples; goal: at "
      "most the limit):\n\n");
  std::printf("| %-52s | %8s | %6s | %-4s |\n", "export", "measured", "goal", "met");
  std::printf("|%s|%s|%s|%s|\n", std::string(54, '-').c_str(), std::string(10, '-').c_str(),
              std::string(8, '-').c_str(), std::string(6, '-').c_str());
  int missed = 0;
  for (const Goal& goal : goals) {
    const auto a = measured.find(goal.numerator), b = measured.find(goal.denominator);
    // Example: to-json writes 200 MB/s and trace writes 100 MB/s, giving 200 / 100 = 2.0, which
    // meets the limit of 2.0. A benchmark absent from the JSON yields -1, which the `ratio >= 0`
    // test below rejects.
    const double ratio = a == measured.end() || b == measured.end()
                             ? -1
                             : b->second.bytes_per_second / a->second.bytes_per_second;
    const bool met = ratio >= 0 && ratio <= goal.limit;
    // Rows with limit 0 never add to `missed`, so the count covers only the two rows that have a
    // goal.
    if (goal.limit > 0 && !met) ++missed;
    // `std::to_string(2.0)` is "2.000000", so `substr(0, 4)` shows "2.00".
    std::printf("| %-52s | %8.3f | %6s | %-4s |\n", goal.what, ratio,
                goal.limit > 0 ? std::to_string(goal.limit).substr(0, 4).c_str() : "-",
                goal.limit > 0 ? (met ? "yes" : "no") : "-");
  }
  return missed;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::cerr << "usage: ratio_table BENCHMARK_JSON\n";
    return 2;
  }
  std::ifstream in(argv[1]);
  // nlohmann::json throws a parse_error if the file is not valid JSON, and an unopenable file
  // fails the same way.
  const auto json = nlohmann::json::parse(in);
  std::map<std::string, Measure> measured;
  for (const auto& run : json["benchmarks"]) {
    // With repetitions, the median stands for the benchmark; without, the single run does.
    const std::string aggregate = run.value("aggregate_name", "");
    // Rows for the mean, stddev and other aggregates are skipped.
    if (!aggregate.empty() && aggregate != "median") continue;
    // For aggregate rows, `run_name` is the benchmark name without the aggregate suffix, so a
    // median and a plain run share one key.
    std::string name = run.value("run_name", run["name"].get<std::string>());
    // Google Benchmark appends "/real_time" for runs measured in real time, so
    // "write/blob_heavy/real_time" becomes "write/blob_heavy". Everything after the match is
    // erased too.
    if (const auto suffix = name.find("/real_time"); suffix != std::string::npos)
      name.erase(suffix);
    // A later run with the same name overwrites an earlier one.
    measured[name] = Measure{run["real_time"].get<double>(), run.value("bytes_per_second", 0.0)};
  }
  // Entries with a fifth field (a baseline name) are scaling goals, and the rest are plain time
  // ratios. A sixth field of `true` applies the limit to the net growth.
  const Goal goals[] = {
      {"write, blob-heavy vs memcpy", "write/blob_heavy", "memcpy/blob_heavy", 1.5},
      {"read from a span, blob-heavy vs memcpy", "read_span/blob_heavy", "memcpy/blob_heavy", 1.5},
      {"read from a stream, blob-heavy vs memcpy", "read_stream/blob_heavy", "memcpy/blob_heavy",
       2.5},
      {"write, metadata-heavy vs plain Cap'n Proto build", "write/metadata_heavy",
       "capnp_build/metadata_heavy", 1.5},
      {"read, metadata-heavy vs plain Cap'n Proto traversal", "read_span/metadata_heavy",
       "capnp_traverse/metadata_heavy", 2.0},
      {"profile report, metadata-heavy vs plain Cap'n Proto traversal",
       "profile_report/metadata_heavy", "capnp_traverse/metadata_heavy", 0.3},
      {"validate vs read, metadata-heavy", "validate/metadata_heavy", "read_span/metadata_heavy",
       0.5},
      {"read, tile ids chosen to collide vs sequential", "read_span/colliding_ids",
       "read_span/sequential_ids", 1.5},
      {"diff, blob-heavy with itself vs memcpy", "diff/blob_heavy", "memcpy/blob_heavy", 1.5},
      {"diff of records in memory, blob-heavy vs memcpy", "diff_records/blob_heavy",
       "memcpy/blob_heavy", 1.5},
      {"view read, blob-heavy vs memcpy", "view_read/blob_heavy", "memcpy/blob_heavy", 0.02},
      {"view read, metadata-heavy vs plain Cap'n Proto traversal", "view_read/metadata_heavy",
       "capnp_traverse/metadata_heavy", 1.3},
      {"tile images from a view vs memcpy of their data", "view_tile_images/blob_heavy",
       "memcpy_images/blob_heavy", 1.1},
      {"write_file vs write(2) of as many bytes, blob-heavy", "write_file/blob_heavy",
       "write_syscall/blob_heavy", 1.1},
      {"open + image spans + a read pass vs memcpy of images", "view_image_spans/blob_heavy",
       "memcpy_images/blob_heavy", 0.5},
      {"write, blob, 10x larger: cost per byte", "write/blob_heavy", "write/blob_tenth", 1.2,
       "memcpy"},
      {"read, blob, 10x larger: cost per byte", "read_span/blob_heavy", "read_span/blob_tenth", 1.2,
       "memcpy"},
      {"tile images, 10x larger: cost per byte", "tile_image/blob_heavy", "tile_image/blob_tenth",
       1.2, "memcpy_warm"},
      {"write, metadata, 10x larger: cost per element", "write/metadata_heavy",
       "write/metadata_tenth", 1.2, "capnp_build"},
      {"read, metadata, 10x larger: cost per element", "read_span/metadata_heavy",
       "read_span/metadata_tenth", 1.2, "capnp_traverse"},
      {"validate, 10x larger: cost per element", "validate/metadata_heavy",
       "validate/metadata_tenth", 1.2, "stream_records_bytes", true},
      {"profile report, 10x larger: cost per element", "profile_report/metadata_heavy",
       "profile_report/metadata_tenth", 1.2, "stream_records_bytes", true},
      {"report write, 10x larger: cost per element", "report_write/metadata_heavy",
       "report_write/metadata_tenth", 1.2, "stream_records_bytes", true},
      {"report read, 10x larger: cost per element", "report_read/metadata_heavy",
       "report_read/metadata_tenth", 1.2, "capnp_traverse"},
  };
  // Cost per byte grows with time over bytes, i.e. inversely with throughput.
  const auto growth = [&](const std::string& large, const std::string& small) -> double {
    // Cost per byte is time over bytes, so growth is the small run's throughput over the large
    // run's. Example: the tenth runs at 500 MB/s and the heavy at 400 MB/s, giving 1.25, that is,
    // 25% more cost per byte. Either run missing gives -1.
    const auto a = measured.find(large), b = measured.find(small);
    if (a == measured.end() || b == measured.end()) return -1;
    return b->second.bytes_per_second / a->second.bytes_per_second;
  };
  const auto time_ratio = [&](const std::string& x, const std::string& y) -> double {
    const auto a = measured.find(x), b = measured.find(y);
    if (a == measured.end() || b == measured.end()) return -1;
    // Plain wall-clock ratio, where values above 1 mean `x` is slower. Example: 3 ms over 2 ms
    // gives 1.5.
    return a->second.real_time / b->second.real_time;
  };
  std::printf("\nTime ratios (goal: measured at most the limit):\n\n");
  std::printf("| %-56s | %8s | %6s | %-4s |\n", "ratio", "measured", "goal", "met");
  std::printf("|%s|%s|%s|%s|\n", std::string(58, '-').c_str(), std::string(10, '-').c_str(),
              std::string(8, '-').c_str(), std::string(6, '-').c_str());
  // `missed` accumulates across both tables below, and the summary line uses it.
  int missed = 0, total = 0;
  for (const Goal& goal : goals) {
    // Scaling goals are left for the second table.
    if (!goal.baseline.empty()) continue;
    const double ratio = time_ratio(goal.numerator, goal.denominator);
    // A missing benchmark (-1) always counts as missed.
    const bool met = ratio >= 0 && ratio <= goal.limit;
    ++total;
    missed += met ? 0 : 1;
    std::printf("| %-56s | %8.3f | %6.2f | %-4s |\n", goal.what, ratio, goal.limit,
                met ? "yes" : "no");
  }
  std::printf(
      "\nScaling from the tenth to the heavy workload (about 10x): growth of cost per byte or "
      "element\n"
      "(goal: 'own' at most the limit, or 'net' where the goal says so). 'baseline' is the "
      "growth of\n"
      "the named baseline between the same sizes, what the machine imposes (caches, page "
      "faults); 'net'\nis own/baseline.\n\n");
  std::printf("| %-46s | %6s | %-10s | %-27s | %6s | %-4s |\n", "operation", "own", "goal",
              "baseline", "net", "met");
  std::printf("|%s|%s|%s|%s|%s|%s|\n", std::string(48, '-').c_str(), std::string(8, '-').c_str(),
              std::string(12, '-').c_str(), std::string(29, '-').c_str(),
              std::string(8, '-').c_str(), std::string(6, '-').c_str());
  for (const Goal& goal : goals) {
    if (goal.baseline.empty()) continue;
    // Takes the size part of each name. Example: "write/blob_heavy" and "write/blob_tenth" with
    // baseline "memcpy" look up "memcpy/blob_heavy" and "memcpy/blob_tenth".
    const std::string suffix = goal.numerator.substr(goal.numerator.find('/'));
    const std::string small_suffix = goal.denominator.substr(goal.denominator.find('/'));
    const double own = growth(goal.numerator, goal.denominator);
    const double base = growth(goal.baseline + suffix, goal.baseline + small_suffix);
    // Example: own 1.30 and baseline 1.20 give net 1.083, which meets a net limit of 1.2 that own
    // alone would miss.
    const double net = own / base;
    // Net goals also need a baseline growth above zero, which excludes a missing baseline's -1.
    // Own goals ignore the baseline, which is printed for reference only.
    const bool met = own >= 0 && (goal.net ? base > 0 && net <= goal.limit : own <= goal.limit);
    ++total;
    missed += met ? 0 : 1;
    std::printf("| %-46s | %6.2f | %6.2f %-3s | %-20s %6.2f | %6.2f | %-4s |\n", goal.what, own,
                goal.limit, goal.net ? "net" : "own", goal.baseline.c_str(), base, net,
                met ? "yes" : "no");
  }
  // Counts every goal in the table, time ratios and scaling goals alike.
  std::printf("\n%d of %zu goals met\n", static_cast<int>(std::size(goals)) - missed,
              std::size(goals));
  const int export_missed = print_report_export_goals(measured);
  // The denominator is 2 because only the trace and csv rows carry a limit.
  std::printf("\n%d of 2 report export goals met\n", 2 - export_missed);
  // The exit status is 0 whether or not goals are missed, so misses show only in the printed
  // counts.
  return 0;
}
