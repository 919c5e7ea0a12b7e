// report: a profile report as a table, JSON, a trace, CSV or JSON Lines.

#include <memory>

#include "command_registry.hpp"
#include "files.hpp"
#include "inputs.hpp"
#include "number_option.hpp"
#include "report_views.hpp"
#include "tool_error.hpp"
#include "vyr_package/json_form.hpp"
#include "vyr_package/report_summary.hpp"
#include "vyr_package/report_trace.hpp"

namespace vyr_tool {

namespace {

using namespace vyr_package;

// Holds the parsed arguments and is bound directly to the CLI options. The defaults are the table
// format, standard output ("-"), grouping by kernel and 5 steps per tile.
struct ReportRequest {
  std::string input, format = "table", output = "-", by = "kernel";
  std::uint64_t top = 5;
};

// "kernel,operation": the summary's keys, in order.
std::vector<SummaryKey> summary_keys(const std::string& list) {
  // Splits the list at each comma. When no comma remains, find returns npos, and std::min clamps
  // it to the list's size. For "kind,kernel" (11 characters), the first comma is at 4, so the
  // first key is "kind" and start becomes 5. The next find fails, so comma is 11, the second key
  // is "kernel", and the keys are returned. An empty piece, as in "kind,,kernel", is handed to
  // summary_key_from_name like any other name. An unknown name ends parsing with a usage exit
  // code.
  std::vector<SummaryKey> keys;
  std::size_t start = 0;
  while (true) {
    const std::size_t comma = std::min(list.find(',', start), list.size());
    const auto key = summary_key_from_name(std::string_view(list).substr(start, comma - start));
    if (!key) throw ToolError("--by: " + key.error().to_string(), kExitUsage);
    keys.push_back(*key);
    if (comma == list.size()) return keys;
    start = comma + 1;
  }
}

int report(const ReportRequest& request, const ToolOptions& options) {
  const std::string& path = request.input;
  const std::string& format = request.format;
  const std::string& output = request.output;
  // The keys are parsed before the report is loaded and whatever the format is. A bad --by
  // therefore fails before the file is read, even when the summary is not asked for.
  const auto keys = summary_keys(request.by);
  const ProfileReport loaded = load_report(path, options.read_mode());
  // After the IsMember check, the final else handles only "table". For the trace, a write failure
  // goes through expect, so the error names the report path.
  if (format == "summary")
    write_file(output, summary_table(loaded, keys));
  else if (format == "folded")
    write_file(output, [&](std::ostream& out) { write_report_folded(loaded, out); });
  else if (format == "csv")
    write_file(output, [&](std::ostream& out) { write_report_csv(loaded, out); });
  else if (format == "jsonl")
    write_file(output, [&](std::ostream& out) { write_report_jsonl(loaded, out); });
  else if (format == "json")
    write_file(output, [&](std::ostream& out) { vyr_package::write_json(loaded, out); });
  else if (format == "trace")
    write_file(output, [&](std::ostream& out) { expect(write_report_trace(loaded, out), path); });
  else
    write_file(output, report_table(loaded, request.top));
  // Each branch writes the whole output through write_file. Reaching here means the chosen form
  // was written.
  return kExitSuccess;
}

void add_report(CLI::App& app, const ToolOptions& options, std::function<int()>& run) {
  auto v = std::make_shared<ReportRequest>();
  auto* cmd = app.add_subcommand(
      "report", "Show a profile report as a table, a summary, JSON, a trace or folded stacks");
  cmd->add_option("REPORT", v->input, "report file")->required();
  cmd->add_option("--format", v->format,
                  "table (per tile), summary (whole-run totals grouped by --by), json, trace "
                  "(Chrome Trace Event Format), csv or jsonl (one row or JSON object per sample), "
                  "folded (stacks for flame-graph tools)")
      ->check(CLI::IsMember({"table", "summary", "json", "trace", "csv", "jsonl", "folded"}))
      ->capture_default_str();
  cmd->add_option("--by", v->by,
                  "the summary's groups: kernel, operation, kind or tile, or several joined by "
                  "commas (kind,kernel)")
      ->capture_default_str();
  // A top of 0 is accepted. It is handed to report_table unchanged.
  add_number_option(*cmd, "--top", v->top, 0, SIZE_MAX,
                    "longest steps listed per tile in the table (default: 5)");
  // With no -o, output keeps the "-" that ReportRequest starts with.
  cmd->add_option("-o,--output", v->output, "file to write (default: standard output)");
  cmd->footer(
      "Times in csv, jsonl and the trace are unwrapped: the 32-bit counters are laid on one "
      "timeline from the run's first sample.\n\nExample:\n  vyr-package report run.report "
      "--format csv -o run.csv\n  vyr-package report run.report --format summary --by kind,kernel\n"
      "  vyr-package report run.report --format folded | flamegraph.pl > run.svg");
  // The whole request object is shared with the run lambda, so the parsed values are read only
  // when run is invoked.
  cmd->callback([&run, &options, v] { run = [&options, v] { return report(*v, options); }; });
}

const CommandRegistration registration{80, add_report};

}  // namespace

}  // namespace vyr_tool
