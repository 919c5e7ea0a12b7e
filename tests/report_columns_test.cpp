// A report as columns: every cell equal to the rows', and texts coded as categoricals.

#include <cmath>
#include <initializer_list>
#include <set>
#include <string>
#include <string_view>

#include "support/fixtures.hpp"

namespace vyr_test {
namespace {

// Texts joined by appending: g++ 12 at -O3 warns falsely on "..." + text.
std::string joined(std::initializer_list<std::string_view> parts) {
  std::string text;
  // Parts are appended in order; an empty list gives an empty string.
  for (const std::string_view part : parts) text += part;
  return text;
}

CycleSample sample_of(std::string operation, std::string kernel, StepKind kind, std::uint32_t start,
                      std::uint32_t end) {
  // The static counter gives every sample made here a new local index for the whole run of the
  // test binary, so indices keep growing across reports; tests therefore compare columns with
  // rows, not with fixed numbers.
  static std::uint32_t index = 0;
  return CycleSample{.step = {.local_index = index++,
                              .operation = std::move(operation),
                              .kind = kind,
                              .kernel = std::move(kernel)},
                     .start_cycle = start,
                     .end_cycle = end};
}

// Tiles with different plans, more distinct texts than are remembered as recent, texts of every
// length up to 20 in pairs that differ in one byte, a wrapped counter and an empty tile.
ProfileReport varied_report(std::uint64_t clock_hz) {
  // The clock is passed in so the same tiles can be checked both with times and without them.
  ProfileReport report{.clock_hz = clock_hz, .tiles = {}};
  TileProfile first{.physical_tile = 4, .samples = {}};
  // Pairs that differ in their first, middle or last byte.
  for (std::size_t length = 0; length <= 20; ++length) {
    for (const char last : {'a', 'b'}) {
      std::string text(length, 'x');
      // The replaced position rotates with length: for length 5, 5 % 3 is 2, so byte 4 is
      // replaced, giving xxxxa and xxxxb. The guard below skips length 0, which has no byte to
      // replace.
      const std::size_t at[] = {0, length / 2, length - 1};
      if (length > 0) text[at[length % 3]] = last;
      // Kernels cycle through 11 texts and kinds through 4, and the readings start just below
      // 2^32.
      first.samples.push_back(sample_of(text, joined({"k", std::to_string(length % 11)}),
                                        static_cast<StepKind>(length % 4), 0xFFFFFF00 + length,
                                        0xFFFFFF00 + 2 * length));
    }
  }
  report.tiles.push_back(first);
  report.tiles.push_back(TileProfile{.physical_tile = 2, .samples = {}});
  TileProfile second{.physical_tile = 9, .samples = {}};
  // Thirty samples reuse 13 operation texts, so codes repeat; the kernel text is the same 11-byte
  // text the first tile uses as an operation, which the kernel column still has to code on its
  // own.
  for (std::uint32_t i = 0; i < 30; ++i)
    second.samples.push_back(sample_of(joined({"op", std::to_string(i % 13)}), "xxxxxxxxxxa",
                                       StepKind::Compute, 0x100 + 10 * i, 0x105 + 10 * i));
  report.tiles.push_back(second);
  report.tiles.push_back(first);  // the same plan again: every text coded as before
  return report;
}

void expect_same_time(double column, const std::optional<double>& row, std::size_t at) {
  // An absent row time must appear in the column as NaN, which never compares equal to itself, so
  // it is tested with isnan.
  if (row)
    EXPECT_EQ(column, *row) << "row " << at;
  else
    EXPECT_TRUE(std::isnan(column)) << "row " << at;
}

TEST(ReportColumns, EveryCellEqualsTheRows) {
  // A real clock and 0 Hz are both run, so the numeric and the NaN paths of the time columns are
  // each compared.
  for (const std::uint64_t clock_hz : {std::uint64_t{1500000000}, std::uint64_t{0}}) {
    const ProfileReport report = varied_report(clock_hz);
    const ReportColumns columns = report_columns(report);
    std::size_t at = 0;
    for_each_report_row(report, [&](const ReportRow& row) {
      // ASSERT_LT returns only from this call of the lambda, so a short column does not stop the
      // later rows from being visited.
      ASSERT_LT(at, columns.tile.size());
      EXPECT_EQ(columns.tile[at], row.tile);
      EXPECT_EQ(columns.index[at], row.index);
      EXPECT_EQ(columns.kind[at], static_cast<std::int32_t>(row.kind));
      // A text column holds one code per row that indexes its categories; at() makes an
      // out-of-range code throw, which fails the test instead of reading past the vector.
      EXPECT_EQ(columns.operation.categories.at(columns.operation.codes.at(at)), row.operation)
          << "row " << at;
      EXPECT_EQ(columns.kernel.categories.at(columns.kernel.codes.at(at)), row.kernel);
      EXPECT_EQ(columns.start_cycle[at], row.start_cycle);
      EXPECT_EQ(columns.end_cycle[at], row.end_cycle);
      EXPECT_EQ(columns.cycles[at], row.cycles);
      EXPECT_EQ(columns.unwrapped_start_cycle[at], row.unwrapped_start_cycle);
      EXPECT_EQ(columns.unwrapped_end_cycle[at], row.unwrapped_end_cycle);
      expect_same_time(columns.microseconds[at], row.microseconds, at);
      expect_same_time(columns.start_microseconds[at], row.start_microseconds, at);
      expect_same_time(columns.end_microseconds[at], row.end_microseconds, at);
      ++at;
    });
    EXPECT_EQ(at, columns.tile.size());
    // Both text columns need one code per row and no text repeated among their categories.
    for (const auto* column : {&columns.operation, &columns.kernel}) {
      EXPECT_EQ(column->codes.size(), at);
      std::set<std::string> distinct(column->categories.begin(), column->categories.end());
      EXPECT_EQ(distinct.size(), column->categories.size()) << "each text is one category";
    }
    // The first tile gives 41 operation texts: length 0 yields one empty text twice, and lengths 1
    // to 20 give two each. The second tile adds op0 to op12, and the repeated first tile adds
    // none.
    EXPECT_EQ(columns.operation.categories.size(), 41u + 13u);
  }
}

TEST(ReportColumns, TextCodesFollowFirstAppearanceWhateverTheHint) {
  // add returns the code of a text already seen, or the next free code for a new one; its second
  // argument never changes the result.
  TextCodesBuilder builder;
  const std::string texts[] = {"relu", "matmul", "relu", "conv", "matmul"};
  std::vector<std::int32_t> codes;
  for (const std::string& text : texts) codes.push_back(builder.add(text, 0));
  EXPECT_EQ(codes, (std::vector<std::int32_t>{0, 1, 0, 2, 1})) << "a wrong hint is only a hint";
  EXPECT_EQ(builder.add("conv", 99), 2) << "a hint outside the categories is ignored";
  // take() hands over one code per add call, including the one with the ignored hint, and the
  // categories in first-appearance order.
  const TextCodes built = builder.take();
  EXPECT_EQ(built.codes, (std::vector<std::int32_t>{0, 1, 0, 2, 1, 2}));
  EXPECT_EQ(built.categories, (std::vector<std::string>{"relu", "matmul", "conv"}));
}

// The text forms of a row whose texts need escaping or are not UTF-8 (possible in records built
// in memory): CSV quotes them and keeps their bytes; JSON Lines escapes them, as the JSON form
// does, and writes each byte that is not UTF-8 as U+FFFD.
TEST(ReportColumns, TextFormsEscapeTexts) {
  const struct {
    std::string operation;
    const char* csv_cell;
    const char* json_value;
  } cases[] = {
      {"plain", "plain", "\"plain\""},
      {"a,b", "\"a,b\"", "\"a,b\""},
      {"say \"hi\"", "\"say \"\"hi\"\"\"", "\"say \\\"hi\\\"\""},
      {"line\nbreak", "\"line\nbreak\"", "\"line\\nbreak\""},
      {"tab\there", "tab\there", "\"tab\\there\""},
      {"bad\xff", "bad\xff", "\"bad\xef\xbf\xbd\""},
      {"", "", "\"\""},
  };
  for (const auto& c : cases) {
    // One sample on tile 1 with clock 0: start 5 and end 9 give 4 cycles and unwrapped times 0 to
    // 4, the time cells are empty in CSV and null in JSON, and the unset kind is written as
    // Exchange.
    const ProfileReport report{
        .clock_hz = 0,
        .tiles = {TileProfile{
            .physical_tile = 1,
            .samples = {CycleSample{
                .step = {.operation = c.operation}, .start_cycle = 5, .end_cycle = 9}}}}};
    std::ostringstream csv, jsonl;
    write_report_csv(report, csv);
    write_report_jsonl(report, jsonl);
    // The header ends at the first CRLF; what follows is the one data row, itself ended by CRLF.
    const std::string row = csv.str().substr(csv.str().find("\r\n") + 2);
    // Cells in order: tile, index, kind, operation, kernel, start, end, cycles, empty duration,
    // unwrapped start and end, then empty start and end times.
    EXPECT_EQ(row, joined({"1,0,Exchange,", c.csv_cell, ",,5,9,4,,0,4,,\r\n"})) << c.operation;
    EXPECT_EQ(jsonl.str(),
              joined({"{\"tile\":1,\"index\":0,\"kind\":\"Exchange\",\"operation\":", c.json_value,
                      ",\"kernel\":\"\",\"start_cycle\":5,\"end_cycle\":9,\"cycles\":4,"
                      "\"microseconds\":null,\"unwrapped_start_cycle\":0,"
                      "\"unwrapped_end_cycle\":4,\"start_microseconds\":null,"
                      "\"end_microseconds\":null,\"phase\":0,\"epoch\":0,"
                      "\"metadata\":[],\"exchange_activities\":[],"
                      "\"exchange_event_cycles\":0}\n"}))
        << c.operation;
  }
}

// Times are written without exponents: 1 cycle at 3 MHz gives a third of a microsecond to 16
// significant digits, and 1 cycle at UINT64_MAX Hz, about 5.4e-14, is written in full with its
// leading zeros.
TEST(ReportColumns, CsvTimesInFixedNotation) {
  // At 1 MHz a cycle is a microsecond; at 3 MHz a third of one.
  const struct {
    std::uint64_t clock_hz;
    std::uint32_t cycles;
    const char* microseconds;
  } cases[] = {
      {1'000'000, 100'000, "100000"},
      {1'000'000, 11'000, "11000"},
      {1'000'000, 4'000'000'000u, "4000000000"},
      {3'000'000, 1, "0.3333333333333333"},
      {UINT64_MAX, 1, "0.00000000000005421010862427522"},
  };
  for (const auto& c : cases) {
    const ProfileReport report{
        .clock_hz = c.clock_hz,
        .tiles = {TileProfile{.physical_tile = 1,
                              .samples = {CycleSample{.start_cycle = 0, .end_cycle = c.cycles}}}}};
    std::ostringstream csv;
    write_report_csv(report, csv);
    const std::string row = csv.str().substr(csv.str().find("\r\n") + 2);
    // With start 0 the unwrapped end equals the cycle count, so the same microseconds text fills
    // both the duration cell and the end-time cell while the start time is 0.
    const std::string expected =
        joined({"1,0,Exchange,,,0,", std::to_string(c.cycles), ",", std::to_string(c.cycles), ",",
                c.microseconds, ",0,", std::to_string(c.cycles), ",0,", c.microseconds, "\r\n"});
    EXPECT_EQ(row, expected) << c.microseconds;
  }
}

}  // namespace
}  // namespace vyr_test
