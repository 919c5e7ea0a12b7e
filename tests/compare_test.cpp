// The gate `compare --threshold` sets on two runs: every group and the total are judged, each by
// one measure, and groups are kept apart by what the reports hold, not by how they are shown.

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "compare.hpp"

namespace {

using vyr_package::CycleSample;
using vyr_package::ProfileReport;
using vyr_package::SummaryKey;
using vyr_tool::compare_reports;
using vyr_tool::Comparison;

// One tile with a sample of `cycles` per kernel.
ProfileReport run(const std::vector<std::pair<std::string, std::uint32_t>>& kernels) {
  // There is one tile at 1 GHz, with samples appended below in the order the kernels are given.
  ProfileReport report{.clock_hz = 1'000'000'000, .tiles = {{.physical_tile = 0, .samples = {}}}};
  // Samples lie end to end. For example, {{"conv", 1000}, {"pad", 0}} gives conv cycles 0 to 1000
  // and pad 1000 to 1000.
  std::uint32_t clock = 0;
  for (const auto& [kernel, cycles] : kernels) {
    CycleSample sample;
    sample.step.kernel = kernel;
    sample.start_cycle = clock;
    // The start is taken before the clock advances, so a kernel of 0 cycles still yields a sample
    // and its group exists in the report with 0 cycles.
    sample.end_cycle = clock += cycles;
    report.tiles[0].samples.push_back(sample);
  }
  return report;
}

struct GateCase {
  const char* what;
  ProfileReport base, next;
  double threshold;
  std::size_t beyond;  // rows beyond the threshold, the total included
};

// Traces at threshold 5: pad from 0 to 60 is 6% of the base total 1000, and the total 1000 to 1060
// is +6%, so two rows fail. Conv from 1000 to 1051 is +5.1%, failing both conv and the total. In
// the no-group case, a and b grow 4%, c adds 4 of 200 (2%), but the total 200 to 212 is +6%.
TEST(CompareGate, JudgesEveryGroupAndTheTotalByOneRule) {
  const GateCase cases[] = {
      {"a group from 0 in a run that got faster adds 0.5% of the base total",
       run({{"conv", 1000}, {"pad", 0}}), run({{"conv", 895}, {"pad", 5}}), 5, 0},
      {"a group from 0 that adds more than the threshold of the base total",
       run({{"conv", 1000}, {"pad", 0}}), run({{"conv", 1000}, {"pad", 60}}), 5, 2},
      {"a new group of 10,000 cycles on a base of 100", run({{"conv", 100}}),
       run({{"conv", 100}, {"fresh", 10000}}), 5, 2},
      {"a kernel renamed between compiler versions, 100 to 5,000",
       run({{"conv", 900}, {"relu", 100}}), run({{"conv", 900}, {"relu_v2", 5000}}), 5, 2},
      {"the total grew beyond the threshold, no group on its own", run({{"a", 100}, {"b", 100}}),
       run({{"a", 104}, {"b", 104}, {"c", 4}}), 5, 1},
      {"exactly at the threshold passes", run({{"conv", 1000}}), run({{"conv", 1050}}), 5, 0},
      {"just past the threshold fails", run({{"conv", 1000}}), run({{"conv", 1051}}), 5, 2},
      {"a vanished group never fails", run({{"conv", 100}, {"gone", 900}}), run({{"conv", 100}}), 0,
       0},
      {"growth from a base run of 0 cycles fails any threshold", run({{"conv", 0}}),
       run({{"conv", 1}}), 1000, 2},
  };
  // Every case groups by kernel, so the counts depend on kernel names alone.
  for (const GateCase& c : cases) {
    const Comparison comparison = compare_reports(c.base, c.next, SummaryKey::Kernel);
    EXPECT_EQ(comparison.count_beyond(c.threshold), c.beyond) << c.what;
  }
}

// Groups "" and "(no kernel)" stay separate: 50 to 150 and 100 to 200, with the total 150 to 350.
// That makes all three rows beyond 5%.
TEST(CompareGate, KeepsGroupsWithEqualLabelsApart) {
  // A kernel named as the placeholder for steps without one is still another kernel.
  const Comparison comparison =
      compare_reports(run({{"", 50}, {"(no kernel)", 100}}), run({{"", 150}, {"(no kernel)", 200}}),
                      SummaryKey::Kernel);
  ASSERT_EQ(comparison.groups.size(), 2u);
  EXPECT_EQ(comparison.total.base_cycles, 150u);
  EXPECT_EQ(comparison.total.new_cycles, 350u);
  EXPECT_EQ(comparison.groups[0].key, "");
  EXPECT_EQ(comparison.groups[0].base_cycles, 50u);
  EXPECT_EQ(comparison.groups[0].new_cycles, 150u);
  EXPECT_EQ(comparison.count_beyond(5), 3u);
}

// Pad has no base, so its percent and ratio cells read "from 0" and "-", and it fails by share of
// the base total. The total row fails by plain growth, +6.0%.
TEST(CompareGate, TableMarksEachRowByTheMeasureItFailed) {
  const Comparison comparison = compare_reports(
      run({{"conv", 1000}, {"pad", 0}}), run({{"conv", 1000}, {"pad", 60}}), SummaryKey::Kernel);
  EXPECT_EQ(vyr_tool::compare_table(comparison, SummaryKey::Kernel, 5.0),
            "kernel  base cycles  new cycles  change  percent   ratio\n"
            "pad               0          60     +60   from 0       -  adds more than the "
            "threshold of the base total\n"
            "conv           1000        1000       0    +0.0%  1.00 \u00d7\n"
            "total          1000        1060     +60    +6.0%  1.06 \u00d7  slower than the "
            "threshold\n");
}

}  // namespace
