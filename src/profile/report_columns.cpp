// The report's rows as columns, and categorical text columns.

#include "vyr_package/report_columns.hpp"

#include <cstring>
#include <limits>

#include "core/huge_pages.hpp"
#include "profile/report_walk.hpp"
#include "vyr_package/report_rows.hpp"
#include "vyr_package/report_timeline.hpp"

namespace vyr_package {

namespace {

// Equality of two short texts without a call into the C library: step names are mostly a few
// bytes to a few dozen, and a million rows compare them several times each.
// Texts of 4 to 16 bytes are compared as two overlapping words from each end.
template <class Word>
bool same_ends(const char* a, const char* b, std::size_t n) {
  Word x[2], y[2];
  std::memcpy(&x[0], a, sizeof(Word));
  std::memcpy(&x[1], a + n - sizeof(Word), sizeof(Word));
  std::memcpy(&y[0], b, sizeof(Word));
  std::memcpy(&y[1], b + n - sizeof(Word), sizeof(Word));
  return x[0] == y[0] && x[1] == y[1];
}

bool same_text(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  const std::size_t n = a.size();
  if (n >= 8 && n <= 16) return same_ends<std::uint64_t>(a.data(), b.data(), n);
  if (n >= 4 && n < 8) return same_ends<std::uint32_t>(a.data(), b.data(), n);
  return a == b;
}

// Each value's microseconds at `clock_hz` as sample_microseconds gives them, NaN without a clock.
template <class Cycles>
std::vector<double> microseconds_of(const std::vector<Cycles>& cycles, std::uint64_t clock_hz) {
  std::vector<double> times;
  times.reserve(cycles.size());
  detail::advise_huge_pages(times);
  for (const Cycles value : cycles) {
    times.push_back(
        sample_microseconds(value, clock_hz).value_or(std::numeric_limits<double>::quiet_NaN()));
  }
  return times;
}

}  // namespace

void TextCodesBuilder::reserve(std::size_t rows) {
  built_.codes.reserve(rows);
  detail::advise_huge_pages(built_.codes);
}

TextCodes TextCodesBuilder::take() {
  TextCodes built = std::move(built_);
  *this = TextCodesBuilder();  // the texts it remembers belong to the codes just taken
  return built;
}

std::int32_t TextCodesBuilder::add(std::string_view text, std::int32_t likely) {
  const std::int32_t code = code_of(text, likely);
  built_.codes.push_back(code);
  return code;
}

std::int32_t TextCodesBuilder::code_of(std::string_view text, std::int32_t likely) {
  if (likely >= 0 && static_cast<std::size_t>(likely) < built_.categories.size() &&
      same_text(built_.categories[static_cast<std::size_t>(likely)], text))
    return likely;
  for (std::size_t k = 1; k <= kRecent; ++k) {  // newest first
    const std::size_t slot = (next_recent_ + kRecent - k) % kRecent;
    if (recent_code_[slot] >= 0 && same_text(recent_text_[slot], text)) return recent_code_[slot];
  }
  const auto [at, inserted] =
      known_.try_emplace(text, static_cast<std::int32_t>(built_.categories.size()));
  if (inserted) built_.categories.emplace_back(text);
  recent_text_[next_recent_] = text;
  recent_code_[next_recent_] = at->second;
  next_recent_ = (next_recent_ + 1) % kRecent;
  return at->second;
}

ReportColumns report_columns(const ProfileReport& report) {
  std::size_t rows = 0;
  for (const TileProfile& tile : report.tiles) rows += tile.samples.size();
  ReportColumns columns;
  const auto reserve = [rows](auto& column) {
    column.reserve(rows);
    detail::advise_huge_pages(column);
  };
  for (auto* column :
       {&columns.tile, &columns.index, &columns.start_cycle, &columns.end_cycle, &columns.cycles})
    reserve(*column);
  for (auto* column : {&columns.unwrapped_start_cycle, &columns.unwrapped_end_cycle})
    reserve(*column);
  reserve(columns.kind);
  TextCodesBuilder operation, kernel;
  operation.reserve(rows);
  kernel.reserve(rows);

  // Tiles mostly run the same plan, so each step's texts are first compared with the codes the
  // step at the same place had in the tile before.
  std::vector<std::pair<std::int32_t, std::int32_t>> previous_tile_codes;
  detail::walk_report(report, [&](const TileProfile& tile, std::size_t i, const CycleSample& sample,
                                  const SamplePlacement& placed) {
    if (i == 0 && previous_tile_codes.size() < tile.samples.size())
      previous_tile_codes.resize(tile.samples.size(), {-1, -1});
    columns.tile.push_back(tile.physical_tile);
    columns.index.push_back(sample.step.local_index);
    columns.kind.push_back(static_cast<std::int32_t>(sample.step.kind));
    auto& [operation_code, kernel_code] = previous_tile_codes[i];
    operation_code = operation.add(sample.step.operation, operation_code);
    kernel_code = kernel.add(sample.step.kernel, kernel_code);
    columns.start_cycle.push_back(sample.start_cycle);
    columns.end_cycle.push_back(sample.end_cycle);
    columns.cycles.push_back(cycles_between(sample.start_cycle, sample.end_cycle));
    columns.unwrapped_start_cycle.push_back(placed.start);
    columns.unwrapped_end_cycle.push_back(placed.end);
  });
  columns.operation = operation.take();
  columns.kernel = kernel.take();
  // The times in passes of their own, over the cycle columns just written.
  columns.microseconds = microseconds_of(columns.cycles, report.clock_hz);
  columns.start_microseconds = microseconds_of(columns.unwrapped_start_cycle, report.clock_hz);
  columns.end_microseconds = microseconds_of(columns.unwrapped_end_cycle, report.clock_hz);
  return columns;
}

}  // namespace vyr_package
