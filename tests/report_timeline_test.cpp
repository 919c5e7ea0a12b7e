// The unwrapped timeline of a report: wraps at every boundary, and the rows and trace built on it.

#include <nlohmann/json.hpp>

#include <cmath>
#include <map>

#include "support/fixtures.hpp"

namespace vyr_test {
namespace {

using Readings = std::vector<std::pair<std::uint32_t, std::uint32_t>>;  // start, end
using Placed = std::vector<std::pair<std::uint64_t, std::uint64_t>>;

// Half and all of a 32-bit counter's range, used in the expected unwrapped positions.
constexpr std::uint64_t k2to31 = std::uint64_t{1} << 31;
constexpr std::uint64_t k2to32 = std::uint64_t{1} << 32;

// The samples carry only start and end readings, kept in the given order.
TileProfile tile_of(std::uint32_t physical_tile, const Readings& readings) {
  TileProfile tile{.physical_tile = physical_tile, .samples = {}};
  for (const auto& [start, end] : readings)
    tile.samples.push_back(CycleSample{.step = {}, .start_cycle = start, .end_cycle = end});
  return tile;
}

// Each reading is placed at the smallest forward step modulo 2^32 from the previous one, counted
// from the tile's first start: 0xFFFFFF00 to 0xFFFFFFFF spans 255, and a next start of 0 lies one
// step further, at 256. A repeated reading adds nothing, and the longest gap is 2^32 - 1.
TEST(ReportTimeline, UnwrapsOneTileAcrossEveryBoundary) {
  const struct {
    const char* what;
    Readings readings;
    Placed placed;
  } cases[] = {
      {"no wrap", {{10, 20}, {25, 40}}, {{0, 10}, {15, 30}}},
      {"wrap inside a sample", {{0xFFFFFFF0, 0x10}, {0x20, 0x30}}, {{0, 0x20}, {0x30, 0x40}}},
      {"end exactly at the wrap", {{0xFFFFFFF0, 0}, {0, 5}}, {{0, 16}, {16, 21}}},
      {"start exactly at the wrap", {{0xFFFFFF00, 0xFFFFFFFF}, {0, 9}}, {{0, 255}, {256, 265}}},
      {"wrap between two samples", {{0xFFFFFF00, 0xFFFFFFFF}, {3, 9}}, {{0, 255}, {259, 265}}},
      {"one cycle across the wrap", {{0xFFFFFFFF, 0}}, {{0, 1}}},
      {"empty samples", {{5, 5}, {5, 5}, {6, 6}}, {{0, 0}, {0, 0}, {1, 1}}},
      {"the longest gap, 2^32 - 1 cycles", {{1, 1}, {0, 0}}, {{0, 0}, {k2to32 - 1, k2to32 - 1}}},
      {"several wraps over the run",
       {{0, 0x80000000}, {0x80000000, 0}, {0, 0x80000000}},
       {{0, k2to31}, {k2to31, k2to32}, {k2to32, k2to32 + k2to31}}},
  };
  for (const auto& c : cases) {
    const TileProfile tile = tile_of(0, c.readings);
    TileTimeline timeline(0);
    Placed placed;
    for (const CycleSample& sample : tile.samples) {
      // Samples are placed in order, because each position depends on the readings before it.
      const SamplePlacement at = timeline.place(sample);
      placed.emplace_back(at.start, at.end);
    }
    EXPECT_EQ(placed, c.placed) << c.what;
    const ProfileReport report{.clock_hz = 0, .tiles = {tile}};
    // A single tile is its own earliest tile, so its origin is 0 whatever its readings.
    EXPECT_EQ(tile_origins(report), std::vector<std::uint64_t>{0}) << c.what;
  }
}

// An origin is a tile's first start relative to the earliest tile's first start, and the shortest
// way round the counter decides which tile is earlier: 0xFFFFFFF0 and 0x10 are 0x20 apart in
// either order. Differences up to 2^31 - 1 still count forward, and tiles without samples get 0.
TEST(ReportTimeline, PlacesTilesOnOneClock) {
  const struct {
    const char* what;
    std::vector<Readings> tiles;
    std::vector<std::uint64_t> origins;
  } cases[] = {
      {"a later tile started first", {{{100, 110}}, {{50, 60}}}, {50, 0}},
      {"a tile read after the wrap", {{{0xFFFFFFF0, 0}}, {{0x10, 0x20}}}, {0, 0x20}},
      {"a tile read before the wrap", {{{0x10, 0x20}}, {{0xFFFFFFF0, 0}}}, {0x20, 0}},
      {"tiles without samples", {{}, {{7, 8}}, {}, {{9, 9}}}, {0, 0, 0, 2}},
      {"readings 2^31 - 1 apart", {{{0, 1}}, {{0x7FFFFFFF, 0x80000000}}}, {0, 0x7FFFFFFF}},
      {"no tiles", {}, {}},
  };
  for (const auto& c : cases) {
    ProfileReport report{.clock_hz = 0, .tiles = {}};
    for (std::uint32_t t = 0; t < c.tiles.size(); ++t)
      report.tiles.push_back(tile_of(t, c.tiles[t]));
    EXPECT_EQ(tile_origins(report), c.origins) << c.what;
  }
}

// Tiles whose counters wrap inside samples, between samples and between tiles' first readings.
ProfileReport wrapped_report() {
  // Tile 0 starts earliest, at 0xFFFFF000. Tile 3's first reading, 0x20, is 0x1020 cycles later
  // across the wrap, and tile 5's is 0xF80 later. Tile 7 gives no rows, so there are 3 + 3 + 2 =
  // 8.
  return ProfileReport{
      .clock_hz = 1500000000,
      .tiles = {tile_of(0, {{0xFFFFF000, 0xFFFFFF00}, {0xFFFFFFF0, 0x100}, {0x180, 0x400}}),
                tile_of(3, {{0x20, 0x90}, {0xA0, 0xA0}, {0xB0, 0x1B0}}),
                tile_of(5, {{0xFFFFFF80, 0xFFFFFFFF}, {0x8, 0x9}}), tile_of(7, {})}};
}

// The checks that make a timeline plottable, on rows read back from any table form.
struct TimelineRow {
  std::uint32_t tile;
  std::uint64_t start, end, cycles;
  double start_us, end_us, us;
};

// Dividing by 1500 turns cycles into microseconds at this report's 1.5 GHz, and ends below 2^20
// show that no wrap became a jump near 2^32.
void expect_plottable(const std::vector<TimelineRow>& rows, const char* form) {
  // Rows of different tiles follow one another, so the last start is kept per tile.
  std::map<std::uint32_t, std::uint64_t> last_start;
  // Starts at the largest value so that the first row always lowers it.
  std::uint64_t earliest = UINT64_MAX;
  for (const TimelineRow& row : rows) {
    earliest = std::min(earliest, row.start);
    if (last_start.contains(row.tile)) {
      EXPECT_GE(row.start, last_start[row.tile]) << form << ": tile " << row.tile;
    }
    last_start[row.tile] = row.start;
    EXPECT_EQ(row.end - row.start, row.cycles) << form;
    EXPECT_LE(row.start, row.end) << form;
    EXPECT_LT(row.end, std::uint64_t{1} << 20) << form << ": no wrap shows as a huge time";
    EXPECT_DOUBLE_EQ(row.start_us, static_cast<double>(row.start) / 1500.0) << form;
    EXPECT_DOUBLE_EQ(row.end_us, static_cast<double>(row.end) / 1500.0) << form;
    EXPECT_GE(row.us, 0.0) << form;
  }
  EXPECT_EQ(earliest, 0u) << form << ": time 0 is the run's first sample";
  EXPECT_EQ(rows.size(), 8u) << form;
}

TEST(ReportTimeline, RowsAndCsvOfWrappedCountersArePlottable) {
  const ProfileReport report = wrapped_report();
  std::vector<TimelineRow> from_rows;
  for_each_report_row(report, [&](const ReportRow& row) {
    // The optional times can be dereferenced because this report's clock is not zero.
    from_rows.push_back({row.tile, row.unwrapped_start_cycle, row.unwrapped_end_cycle, row.cycles,
                         *row.start_microseconds, *row.end_microseconds, *row.microseconds});
  });
  expect_plottable(from_rows, "rows");
  // Rows 0 to 2 belong to tile 0; row 3 is tile 3's first sample, placed at its origin of 0x1020.
  EXPECT_EQ(from_rows[3].start, 0x1020u) << "tile 3 read its first counter after the wrap";

  std::ostringstream csv;
  write_report_csv(report, csv);
  std::istringstream lines(csv.str());
  std::string line;
  std::getline(lines, line);
  EXPECT_EQ(line,
            "tile,index,kind,operation,kernel,start_cycle,end_cycle,cycles,microseconds,"
            "unwrapped_start_cycle,unwrapped_end_cycle,start_microseconds,end_microseconds\r");
  std::vector<TimelineRow> from_csv;
  while (std::getline(lines, line)) {
    std::vector<std::string> cells;
    // getline leaves the carriage return of each CRLF line end, so it is dropped before the cells
    // are split.
    std::istringstream fields(line.substr(0, line.size() - 1));
    for (std::string cell; std::getline(fields, cell, ',');) cells.push_back(cell);
    ASSERT_EQ(cells.size(), 13u) << line;
    // Column 7 is the cycle count, 8 the duration, 9 and 10 the unwrapped cycles, and 11 and 12
    // the start and end times, as in the header.
    from_csv.push_back({static_cast<std::uint32_t>(std::stoul(cells[0])), std::stoull(cells[9]),
                        std::stoull(cells[10]), std::stoull(cells[7]), std::stod(cells[11]),
                        std::stod(cells[12]), std::stod(cells[8])});
  }
  expect_plottable(from_csv, "CSV");

  std::ostringstream jsonl;
  write_report_jsonl(report, jsonl);
  std::istringstream objects(jsonl.str());
  std::vector<TimelineRow> from_jsonl;
  while (std::getline(objects, line)) {
    // Each line is one JSON object, and its fields are read by name, so their order does not
    // matter here.
    const auto object = nlohmann::json::parse(line);
    from_jsonl.push_back(
        {object["tile"].get<std::uint32_t>(), object["unwrapped_start_cycle"].get<std::uint64_t>(),
         object["unwrapped_end_cycle"].get<std::uint64_t>(), object["cycles"].get<std::uint64_t>(),
         object["start_microseconds"].get<double>(), object["end_microseconds"].get<double>(),
         object["microseconds"].get<double>()});
  }
  expect_plottable(from_jsonl, "JSON Lines");
}

// The trace's complete events carry ts and dur in microseconds. Rounding starts and ends to whole
// nanoseconds keeps floating-point sums such as ts + dur from causing false mismatches, and the
// slices must come in row order.
TEST(ReportTimeline, TraceUsesTheRowsTimeline) {
  const ProfileReport report = wrapped_report();
  std::ostringstream trace;
  ASSERT_TRUE(succeeds(write_report_trace(report, trace)));
  std::vector<std::pair<long, long>> slices;  // start and end in nanoseconds
  const auto document = nlohmann::json::parse(trace.str());
  for (const auto& event : document["traceEvents"]) {
    // Only events of phase X are slices; events of other phases are skipped.
    if (event["ph"] != "X") continue;
    const double ts = event["ts"], dur = event["dur"];
    slices.emplace_back(std::lround(ts * 1e3), std::lround((ts + dur) * 1e3));
  }
  std::vector<std::pair<long, long>> rows;
  for_each_report_row(report, [&](const ReportRow& row) {
    rows.emplace_back(std::lround(*row.start_microseconds * 1e3),
                      std::lround(*row.end_microseconds * 1e3));
  });
  EXPECT_EQ(slices, rows);
}

TEST(ReportTimeline, TraceKeepsEveryValueOfARepeatedMetadataName) {
  ProfileReport report = wrapped_report();
  // The report is cut to one tile with one sample, so exactly one slice carries the metadata.
  report.tiles.resize(1);
  report.tiles[0].samples.resize(1);
  report.tiles[0].samples[0].step.metadata = {
      {"tiling", "4x4"}, {"pass", "1"}, {"tiling", "8x8"}, {"empty", ""}, {"tiling", "2x2"}};
  std::ostringstream trace;
  ASSERT_TRUE(succeeds(write_report_trace(report, trace)));
  const auto document = nlohmann::json::parse(trace.str());
  std::vector<nlohmann::json> args;
  for (const auto& event : document["traceEvents"]) {
    if (event["ph"] == "X") args.push_back(event["args"]);
  }
  ASSERT_EQ(args.size(), 1u);
  // A repeated name becomes one array holding its values in order, while a name seen once keeps a
  // plain string, even an empty one.
  EXPECT_EQ(args[0]["metadata.tiling"], nlohmann::json({"4x4", "8x8", "2x2"}));
  EXPECT_EQ(args[0]["metadata.pass"], "1");
  EXPECT_EQ(args[0]["metadata.empty"], "");
  // Names in the order they first appear, each once.
  const std::string text = trace.str();
  // nlohmann::json sorts object keys, so the order of names is checked on the raw text.
  EXPECT_LT(text.find("\"metadata.tiling\""), text.find("\"metadata.pass\""));
  EXPECT_EQ(text.find("\"metadata.tiling\""), text.rfind("\"metadata.tiling\""));
}

TEST(ReportTimeline, ClockOfZeroGivesNoTimesAndNoTrace) {
  ProfileReport report = wrapped_report();
  report.clock_hz = 0;
  for_each_report_row(report, [](const ReportRow& row) {
    // Without a clock every row's times are empty optionals.
    EXPECT_FALSE(row.start_microseconds || row.end_microseconds || row.microseconds);
  });
  std::ostringstream trace;
  // The trace needs times, so it fails with this text before writing anything.
  EXPECT_TRUE(
      fails_with(write_report_trace(report, trace),
                 "the report's clock frequency is 0 Hz: its cycles cannot be placed in time"));
  EXPECT_EQ(trace.str(), "") << "nothing is written before the failure";
}

}  // namespace
}  // namespace vyr_test
