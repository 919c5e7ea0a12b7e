#include "compare.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <iostream>
#include <map>
#include <memory>

#include "loading.hpp"
#include "report_views.hpp"
#include "tool_error.hpp"

namespace vyr_tool {

using namespace vyr_package;

namespace {

constexpr int kExitSlower = 1;
constexpr int kExitTrouble = 2;  // an unreadable report: not to be mistaken for a slowdown

// The --by names, in the order of GroupBy.
constexpr std::array<std::string_view, 3> kGroupings = {"kernel", "operation", "tile"};

std::string group_of(const TileProfile& tile, const ProfileStep& step, GroupBy by) {
  switch (by) {
    case GroupBy::Kernel:
      return step.kernel.empty() ? "(no kernel)" : step.kernel;
    case GroupBy::Operation:
      return step.operation.empty() ? "(no operation)" : step.operation;
    case GroupBy::Tile:
      return "tile " + std::to_string(tile.physical_tile);
  }
  return {};
}

std::map<std::string, std::uint64_t> totals(const ProfileReport& report, GroupBy by) {
  std::map<std::string, std::uint64_t> cycles;
  for (const TileProfile& tile : report.tiles) {
    for (const CycleSample& sample : tile.samples)
      cycles[group_of(tile, sample.step, by)] +=
          cycles_between(sample.start_cycle, sample.end_cycle);
  }
  return cycles;
}

std::string cycles_text(const std::optional<std::uint64_t>& cycles) {
  return cycles ? std::to_string(*cycles) : "-";
}

std::string signed_text(std::int64_t value) {
  return (value > 0 ? "+" : "") + std::to_string(value);
}

std::string percent_text(const GroupChange& change) {
  if (!change.base_cycles) return "only in new";
  if (!change.new_cycles) return "only in base";
  const auto percent = change.percent();
  if (!percent) return change.change() == 0 ? "0.0%" : "from 0";
  char text[32];
  std::snprintf(text, sizeof text, "%+.1f%%", *percent);
  return text;
}

std::string padded(const std::string& text, std::size_t width, bool right) {
  const std::string fill(width > text.size() ? width - text.size() : 0, ' ');
  return right ? fill + text : text + fill;
}

}  // namespace

std::int64_t GroupChange::change() const {
  return static_cast<std::int64_t>(new_cycles.value_or(0)) -
         static_cast<std::int64_t>(base_cycles.value_or(0));
}

std::optional<double> GroupChange::percent() const {
  if (!base_cycles || !new_cycles || *base_cycles == 0) return std::nullopt;
  return 100.0 * static_cast<double>(change()) / static_cast<double>(*base_cycles);
}

bool GroupChange::slowed_beyond(double threshold_percent) const {
  if (!base_cycles || !new_cycles) return false;
  if (*base_cycles == 0) return *new_cycles > 0;
  return *percent() > threshold_percent;
}

std::vector<GroupChange> compare_reports(const ProfileReport& base, const ProfileReport& next,
                                         GroupBy by) {
  const auto base_totals = totals(base, by);
  const auto new_totals = totals(next, by);
  std::vector<GroupChange> changes;
  for (const auto& [group, cycles] : base_totals) {
    const auto found = new_totals.find(group);
    changes.push_back(
        {group, cycles,
         found == new_totals.end() ? std::nullopt : std::optional<std::uint64_t>(found->second)});
  }
  for (const auto& [group, cycles] : new_totals) {
    if (!base_totals.contains(group)) changes.push_back({group, std::nullopt, cycles});
  }
  std::stable_sort(changes.begin(), changes.end(), [](const auto& a, const auto& b) {
    return std::llabs(a.change()) > std::llabs(b.change());
  });
  return changes;
}

std::string compare_table(const std::vector<GroupChange>& changes, GroupBy by,
                          std::optional<double> threshold_percent) {
  std::vector<std::array<std::string, 5>> rows = {
      {std::string(kGroupings[static_cast<std::size_t>(by)]), "base cycles", "new cycles", "change",
       "percent"}};
  for (const GroupChange& change : changes) {
    rows.push_back({change.group, cycles_text(change.base_cycles), cycles_text(change.new_cycles),
                    signed_text(change.change()), percent_text(change)});
  }
  std::array<std::size_t, 5> widths{};
  for (const auto& row : rows) {
    for (std::size_t c = 0; c < row.size(); ++c) widths[c] = std::max(widths[c], row[c].size());
  }
  std::string table;
  for (std::size_t r = 0; r < rows.size(); ++r) {
    std::string line;
    for (std::size_t c = 0; c < rows[r].size(); ++c)
      line += (c ? "  " : "") + padded(rows[r][c], widths[c], c > 0);
    if (r > 0 && threshold_percent && changes[r - 1].slowed_beyond(*threshold_percent))
      line += "  slower than the threshold";
    table += line + "\n";
  }
  return table;
}

void add_compare_command(CLI::App& app, std::function<int()>& run) {
  struct Values {
    std::string base, next, by = "kernel";
    double threshold = 0;
    CLI::Option* threshold_option = nullptr;
  };
  auto v = std::make_shared<Values>();
  auto* cmd = app.add_subcommand(
      "compare", "Compare two profile reports: total cycles per kernel, operation or tile");
  cmd->add_option("BASE", v->base, "the report to compare against")->required();
  cmd->add_option("NEW", v->next, "the report of the run in question")->required();
  v->threshold_option =
      cmd->add_option("--threshold", v->threshold,
                      "exit 1 when a group present in both is slower by more than PCT percent")
          ->type_name("PCT")
          ->check(CLI::NonNegativeNumber);
  cmd->add_option("--by", v->by, "group by kernel (default), operation or tile")
      ->check(CLI::IsMember(std::vector<std::string>(kGroupings.begin(), kGroupings.end())));
  cmd->footer(
      "Groups are sorted by the absolute change in cycles; groups in one report only are listed "
      "as such. Exit codes: 0 within the threshold (or without one), 1 slower than the threshold, "
      "2 bad usage or an unreadable report.\n\nExample:\n  vyr-package compare yesterday.report "
      "today.report --by kernel --threshold 5");
  cmd->callback([&run, v] {
    run = [v] {
      const auto by = static_cast<GroupBy>(std::find(kGroupings.begin(), kGroupings.end(), v->by) -
                                           kGroupings.begin());
      const auto base = load_with_exit_code([&] { return load_report(v->base); }, kExitTrouble);
      const auto next = load_with_exit_code([&] { return load_report(v->next); }, kExitTrouble);
      std::optional<double> threshold;
      if (v->threshold_option->count() > 0) threshold = v->threshold;
      const auto changes = compare_reports(base, next, by);
      std::cout << compare_table(changes, by, threshold);
      if (base.clock_hz != next.clock_hz) {
        std::cout << "note: the clocks differ (" << base.clock_hz << " Hz and " << next.clock_hz
                  << " Hz); cycles are compared as they are\n";
      }
      if (!threshold) return 0;
      const auto slower = std::count_if(changes.begin(), changes.end(), [&](const auto& change) {
        return change.slowed_beyond(*threshold);
      });
      if (slower == 0) return 0;
      std::cout << slower << (slower == 1 ? " group" : " groups") << " slower by more than "
                << *threshold << "%\n";
      return kExitSlower;
    };
  });
}

}  // namespace vyr_tool
