// report: a profile report as a table, JSON, a trace, CSV or JSON Lines.

#include <memory>

#include "command_registry.hpp"
#include "files.hpp"
#include "inputs.hpp"
#include "json_output.hpp"
#include "number_option.hpp"
#include "report_views.hpp"
#include "vyr_package/json_form.hpp"

namespace vyr_tool {

namespace {

using namespace vyr_package;

int report(const std::string& path, const std::string& format, std::size_t top,
           const std::string& output, const ToolOptions& options) {
  const ProfileReport loaded = load_report(path, options.read_mode());
  if (format == "csv")
    write_file(output, [&](std::ostream& out) { write_report_csv(loaded, out); });
  else if (format == "jsonl")
    write_file(output, [&](std::ostream& out) { write_report_jsonl(loaded, out); });
  else if (format == "json")
    write_file(output, vyr_package::to_json(loaded));
  else if (format == "trace")
    write_file(output, json_text(report_trace(loaded)));
  else
    write_file(output, report_table(loaded, top));
  return kExitSuccess;
}

void add_report(CLI::App& app, const ToolOptions& options, std::function<int()>& run) {
  struct Values {
    std::string input, format = "table", output = "-";
    std::uint64_t top = 5;
  };
  auto v = std::make_shared<Values>();
  auto* cmd = app.add_subcommand("report", "Show a profile report as a table, JSON or a trace");
  cmd->add_option("REPORT", v->input, "report file")->required();
  cmd->add_option("--format", v->format,
                  "table, json, trace (Chrome Trace Event Format), csv or jsonl (one row or JSON "
                  "object per sample)")
      ->check(CLI::IsMember({"table", "json", "trace", "csv", "jsonl"}))
      ->capture_default_str();
  add_number_option(*cmd, "--top", v->top, 0, SIZE_MAX,
                    "longest steps listed per tile in the table (default: 5)");
  cmd->add_option("-o,--output", v->output, "file to write (default: standard output)");
  cmd->footer("Example:\n  vyr-package report run.report --format csv -o run.csv");
  cmd->callback([&run, &options, v] {
    run = [&options, v] { return report(v->input, v->format, v->top, v->output, options); };
  });
}

const CommandRegistration registration{80, add_report};

}  // namespace

}  // namespace vyr_tool
