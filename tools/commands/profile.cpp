// profile: a profile report built from a profiled run's output buffer.

#include <memory>

#include "command_registry.hpp"
#include "files.hpp"
#include "inputs.hpp"
#include "number_option.hpp"
#include "run_output.hpp"

namespace vyr_tool {

namespace {

using namespace vyr_package;

// The run file is opened against the package view. The library then builds the report from the
// run's bytes at the given clock. On success the report is written to output and a status line
// follows.
int profile(const std::string& path, const std::string& run_path, std::uint64_t clock_hz,
            const std::string& output, const ToolOptions& options) {
  const OpenedPackage package = open_package(path, options.read_mode());
  const Input run = open_run_output(package.view, run_path, options.read_mode());
  // The library decides what the run must hold (only the planned tiles' records); the tool only
  // blames its refusal on the file at fault.
  auto report = package.view.profile_report(run.file.bytes(), clock_hz);
  // On refusal, run_blamed decides which file is named in the error. If the run itself is at
  // fault, the run output's path is used; otherwise the package path is used.
  if (!report) fail(run_blamed(package.view, run.file.bytes()) ? run_path : path, report.error());
  write_message(output, *report);
  std::size_t samples = 0;
  // Samples are summed over all tiles for the status line. For example, two tiles with 10 and 5
  // samples give 15.
  for (const TileProfile& tile : report->tiles) samples += tile.samples.size();
  status_stream(output) << "wrote " << output << ": " << report->tiles.size() << " tiles, "
                        << samples << " samples at " << clock_hz << " Hz\n";
  return kExitSuccess;
}

void add_profile(CLI::App& app, const ToolOptions& options, std::function<int()>& run) {
  struct Values {
    std::string package, run_output, output;
    std::uint64_t clock_hz = 0;
  };
  auto v = std::make_shared<Values>();
  auto* cmd = app.add_subcommand("profile", "Build a profile report from a profiled run");
  cmd->add_option("PACKAGE", v->package, "package file")->required();
  cmd->add_option("RUN_OUTPUT", v->run_output, "runtime output buffer file")->required();
  // The lower bound of 1 rejects a zero clock frequency while the arguments are parsed, before any
  // file is opened.
  add_number_option(*cmd, "--clock-hz", v->clock_hz, 1, UINT64_MAX,
                    "device clock frequency in hertz")
      ->required();
  cmd->add_option("-o,--output", v->output, "report file")->required();
  // Stores the work in run to be invoked after parsing. Values is shared, so the bound fields
  // outlive add_profile.
  cmd->callback([&run, &options, v] {
    run = [&options, v] {
      return profile(v->package, v->run_output, v->clock_hz, v->output, options);
    };
  });
}

const CommandRegistration registration{70, add_profile};

}  // namespace

}  // namespace vyr_tool
