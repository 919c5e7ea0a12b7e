// compare: total cycles per group in two reports, and a gate on slowdowns for CI.

#include <iostream>
#include <memory>

#include "command_registry.hpp"
#include "compare.hpp"
#include "exit_codes.hpp"
#include "inputs.hpp"
#include "number_option.hpp"

namespace vyr_tool {

namespace {

using vyr_package::ProfileReport;

// `by` defaults to grouping by kernel; an empty threshold turns the gate off.
struct CompareRequest {
  std::string base, next, by = "kernel";
  std::optional<double> threshold;
};

int compare(const CompareRequest& request, const ToolOptions& options) {
  // Set before any report is read, so an unreadable report or other failure exits with the trouble
  // code, not the code that means "beyond the threshold".
  set_failure_exit_code(kExitTrouble);
  // The optional is dereferenced unchecked; the --by check over the same summary_key_names keeps
  // it filled.
  const auto by = *vyr_package::summary_key_from_name(request.by);  // checked by --by
  const ProfileReport base = load_report(request.base, options.read_mode());
  const ProfileReport next = load_report(request.next, options.read_mode());
  const Comparison comparison = compare_reports(base, next, by);
  std::cout << compare_table(comparison, by, request.threshold);
  // Differing clocks only add a note; the exit code ignores them.
  if (base.clock_hz != next.clock_hz) {
    std::cout << "note: the clocks differ (" << base.clock_hz << " Hz and " << next.clock_hz
              << " Hz); cycles are compared as they are\n";
  }
  if (!request.threshold) return kExitSuccess;
  // With --threshold 5 and two groups grown by more than 5%, beyond is 2, "2 rows" is printed and
  // the run exits kExitDifferent.
  const std::size_t beyond = comparison.count_beyond(*request.threshold);
  if (beyond == 0) return kExitSuccess;
  std::cout << beyond << (beyond == 1 ? " row" : " rows") << " beyond the threshold of "
            << *request.threshold << "%\n";
  return kExitDifferent;
}

void add_compare(CLI::App& app, const ToolOptions& options, std::function<int()>& run) {
  auto v = std::make_shared<CompareRequest>();
  auto* cmd = app.add_subcommand(
      "compare", "Compare two profile reports: total cycles per kernel, operation, kind or tile");
  cmd->add_option("BASE", v->base, "the report to compare against")->required();
  cmd->add_option("NEW", v->next, "the report of the run in question")->required();
  add_decimal_option(*cmd, "--threshold", v->threshold,
                     "exit 1 when the total or any group grew by more than PCT percent (plain "
                     "decimal digits, such as 5 or 2.5): see below")
      ->type_name("PCT");
  const auto names = vyr_package::summary_key_names();
  cmd->add_option("--by", v->by, "group by kernel, operation, kind or tile")
      ->check(CLI::IsMember(std::vector<std::string>(names.begin(), names.end())))
      ->capture_default_str();
  cmd->footer(
      "Groups are told apart by what the reports hold (a kernel named \"(no kernel)\" is not the "
      "steps without one) and sorted by the absolute change in cycles; the last row totals both "
      "runs. Ratio is new over base cycles (1.18 \u00d7 is 18% slower).\n\nThe gate: with "
      "--threshold PCT, the run fails when its total, or any group, grew by more than PCT percent, "
      "a group's growth counted as a share of its own base cycles, or, for a group absent or at 0 "
      "cycles in the base, as a share of the base run's total. Groups that shrank or vanished "
      "never "
      "fail; a growth of exactly PCT passes.\n\nExit codes: 0 within the threshold (or without "
      "one), 1 beyond it, 2 bad usage or any failure: an unreadable report, lack of memory, "
      "output that cannot be written.\n\nExample:\n  vyr-package "
      "compare yesterday.report today.report --by kernel --threshold 5");
  // `options` is captured by reference and read only when `run` is invoked, after parsing has
  // filled it.
  cmd->callback([&run, &options, v] { run = [&options, v] { return compare(*v, options); }; });
}

// Rank 100 lists compare after diff (90) in --help.
const CommandRegistration registration{100, add_compare};

}  // namespace

}  // namespace vyr_tool
