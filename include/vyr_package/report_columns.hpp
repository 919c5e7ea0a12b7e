#pragma once

// A profile report as columns, one entry per row of report_rows.hpp: what analysts load into
// NumPy, pandas or Arrow. Built with the rows' own rules, so each column holds exactly the cells
// the rows give.

#include <array>
#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "vyr_package/export.hpp"
#include "vyr_package/profile.hpp"

namespace vyr_package {

// A text column as a categorical: one code per row, indexing the distinct texts in the order they
// first appear.
struct TextCodes {
  std::vector<std::int32_t> codes;
  std::vector<std::string> categories;
  friend bool operator==(const TextCodes&, const TextCodes&) = default;
};

// Builds TextCodes row by row. The texts added are looked up by content, so each must stay alive
// until the builder is gone (they are usually the records' own strings, or a message's).
class VYR_PACKAGE_API TextCodesBuilder {
 public:
  void reserve(std::size_t rows);
  // Adds a row and returns its code. `likely` is a code the caller expects (for example the one
  // the same step had in the previous tile), compared first; -1 for none.
  std::int32_t add(std::string_view text, std::int32_t likely = -1);
  // The codes and categories so far; the builder starts afresh.
  TextCodes take();

 private:
  std::int32_t code_of(std::string_view text, std::int32_t likely);

  TextCodes built_;
  // Ordered, not hashed: a lookup costs O(log n) comparisons whatever the texts, so names chosen
  // to collide in a hash (a fixed-seed hash can be inverted) cost what any others do.
  std::map<std::string_view, std::int32_t> known_;
  // Rows mostly repeat the text of the previous row or of a row a few before it (a tile's
  // kernels take turns); those are compared before the table is searched.
  static constexpr std::size_t kRecent = 8;
  std::array<std::string_view, kRecent> recent_text_ = {};
  std::array<std::int32_t, kRecent> recent_code_ = [] {
    std::array<std::int32_t, kRecent> none;
    none.fill(-1);  // no text yet
    return none;
  }();
  std::size_t next_recent_ = 0;
};

struct ReportColumns {
  std::vector<std::uint32_t> tile, index;
  std::vector<std::int32_t> kind;  // StepKind's value: codes into kStepKindNames
  TextCodes operation, kernel;
  std::vector<std::uint32_t> start_cycle, end_cycle, cycles;
  // Times are NaN where the rows have none (clock_hz 0), as NumPy and pandas mark missing floats.
  std::vector<double> microseconds;
  std::vector<std::uint64_t> unwrapped_start_cycle, unwrapped_end_cycle;
  std::vector<double> start_microseconds, end_microseconds;
};

// Every row of the report (report_row_columns(), in that order) as columns.
VYR_PACKAGE_API ReportColumns report_columns(const ProfileReport& report);

}  // namespace vyr_package
