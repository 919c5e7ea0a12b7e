#include "commands.hpp"

#include <iostream>
#include <memory>

#include "files.hpp"
#include "inspect.hpp"
#include "json_form.hpp"
#include "package_facts.hpp"
#include "package_file.hpp"
#include "report_views.hpp"
#include "tool_error.hpp"

namespace vyr_tool {

using namespace vyr_package;

namespace {

// Status lines go to stdout, unless the data itself does.
std::ostream& status_stream(const std::string& output) {
  return output == "-" ? std::cerr : std::cout;
}

std::string json_text(const Json& json) {
  return json.dump(2) + "\n";
}

int validate(const std::vector<std::string>& packages, bool map) {
  int status = 0;
  for (const std::string& path : packages) {
    try {
      PackageFile::open(path, map);
      std::cout << path << ": ok\n";
    } catch (const ToolError& error) {
      std::cout << error.what() << "\n";
      status = kExitFailure;
    }
  }
  return status;
}

int inspect(const std::string& path, bool as_json, bool map) {
  const Json summary = package_summary(PackageFile::open(path, map).view());
  std::cout << (as_json ? json_text(summary)
                        : "package: " + path + "\n" + package_summary_text(summary));
  return 0;
}

int to_json(const std::string& path, const std::string& output, bool map) {
  const PackageFile package = PackageFile::open(path, map);
  package.check_unchanged();
  const Application app = expect(package.view().to_application(), path);
  write_file(output, json_text(application_to_json(app)));
  return 0;
}

int from_json(const std::string& path, const std::string& output) {
  const auto text = read_file(path);
  const Json json =
      parse_json(std::string_view(reinterpret_cast<const char*>(text.data()), text.size()), path);
  Application app;
  try {
    app = application_from_json(json);
  } catch (const ToolError& error) {
    throw ToolError(path + ": " + error.what());
  }
  std::vector<std::uint8_t> bytes;
  if (const auto written = app.write(bytes); !written) fail(path, written.error());
  write_file(output, bytes);
  status_stream(output) << "wrote " << output << ": " << bytes.size() << " bytes, "
                        << app.tiles.size() << " tiles\n";
  return 0;
}

int tile_image(const std::string& path, std::uint32_t tile, const std::string& output, bool map) {
  const PackageFile package = PackageFile::open(path, map);
  const auto geometry = expect(package.view().tile_geometry(tile), path);
  package.check_unchanged();
  const auto image = expect(package.view().tile_image(tile), path);
  write_file(output, image);
  status_stream(output) << "tile " << tile << ": load base " << hex(geometry.load_base) << ", "
                        << image.size() << " bytes written to " << output << "\n";
  return 0;
}

int extract_output(const std::string& path, const std::string& run_path, const std::string& name,
                   const std::string& output, bool map) {
  const PackageFile package = PackageFile::open(path, map);
  const auto found = expect(package.view().output_binding(name), path);
  const std::uint64_t extent = expect(found.binding.byte_len(), path);
  const auto run = read_file(run_path);
  if (extent > run.size() || found.base > run.size() - extent) {
    throw ToolError(run_path + ": holds " + std::to_string(run.size()) + " bytes, but output " +
                    name + " occupies bytes " + std::to_string(found.base) + " to " +
                    std::to_string(found.base + extent) + " of the run output");
  }
  write_file(output, std::span(run).subspan(found.base, extent));
  status_stream(output) << "output " << name << ": " << extent << " bytes from run output offset "
                        << found.base << " written to " << output << "\n";
  return 0;
}

int profile(const std::string& path, const std::string& run_path, std::uint64_t clock_hz,
            const std::string& output, bool map) {
  const PackageFile package = PackageFile::open(path, map);
  const auto run = read_file(run_path);
  const ProfileReport report = expect(package.view().profile_report(run, clock_hz), path);
  std::vector<std::uint8_t> bytes;
  if (const auto written = report.write(bytes); !written) fail(output, written.error());
  write_file(output, bytes);
  std::size_t samples = 0;
  for (const TileProfile& tile : report.tiles) samples += tile.samples.size();
  status_stream(output) << "wrote " << output << ": " << report.tiles.size() << " tiles, "
                        << samples << " samples at " << clock_hz << " Hz\n";
  return 0;
}

int report(const std::string& path, const std::string& format, std::size_t top,
           const std::string& output) {
  const auto bytes = read_file(path);
  const ProfileReport loaded = expect(ProfileReport::read(bytes), path);
  std::string text;
  if (format == "table") {
    text = report_table(loaded, top);
  } else if (format == "json") {
    text = json_text(report_to_json(loaded));
  } else {
    text = json_text(report_trace(loaded));
  }
  write_file(output, text);
  return 0;
}

}  // namespace

void add_commands(CLI::App& app, std::function<int()>& run) {
  // Options live as long as the App; each subcommand's values are held in shared state.
  struct Values {
    std::vector<std::string> packages;
    std::string package, input, run_output, output = "-", name, format = "table";
    std::uint32_t tile = 0;
    std::uint64_t clock_hz = 0;
    std::size_t top = 5;
    bool json = false;
    bool no_mmap = false;
  };
  auto v = std::make_shared<Values>();
  app.add_flag("--no-mmap", v->no_mmap,
               "read package files into memory instead of mapping them (for files that another "
               "process may shorten meanwhile)");

  auto* validate_cmd =
      app.add_subcommand("validate", "Check packages: prints PACKAGE: ok or the first broken rule");
  validate_cmd->add_option("PACKAGE", v->packages, "package files")->required();
  validate_cmd->callback([&run, v] { run = [v] { return validate(v->packages, !v->no_mmap); }; });

  auto* inspect_cmd =
      app.add_subcommand("inspect", "Summarise a package: tiles, tensors, host exchange, plans");
  inspect_cmd->add_option("PACKAGE", v->package, "package file")->required();
  inspect_cmd->add_flag("--json", v->json, "print the summary as JSON");
  inspect_cmd->callback(
      [&run, v] { run = [v] { return inspect(v->package, v->json, !v->no_mmap); }; });

  auto* to_json_cmd = app.add_subcommand("to-json", "Write a package's complete JSON form");
  to_json_cmd->add_option("PACKAGE", v->package, "package file")->required();
  to_json_cmd->add_option("-o,--output", v->output, "JSON file (default: standard output)");
  to_json_cmd->callback(
      [&run, v] { run = [v] { return to_json(v->package, v->output, !v->no_mmap); }; });

  auto* from_json_cmd =
      app.add_subcommand("from-json", "Validate a JSON form and write it as a package");
  from_json_cmd->add_option("JSON", v->input, "JSON file (- for standard input)")->required();
  from_json_cmd->add_option("-o,--output", v->output, "package file to write")->required();
  from_json_cmd->callback([&run, v] { run = [v] { return from_json(v->input, v->output); }; });

  auto* tile_cmd = app.add_subcommand("tile-image", "Write the flat memory image of one tile");
  tile_cmd->add_option("PACKAGE", v->package, "package file")->required();
  tile_cmd->add_option("--tile", v->tile, "physical tile number")->required();
  tile_cmd->add_option("-o,--output", v->output, "image file")->required();
  tile_cmd->callback(
      [&run, v] { run = [v] { return tile_image(v->package, v->tile, v->output, !v->no_mmap); }; });

  auto* output_cmd =
      app.add_subcommand("output", "Extract one output's bytes from a runtime output buffer");
  output_cmd->add_option("PACKAGE", v->package, "package file")->required();
  output_cmd->add_option("RUN_OUTPUT", v->run_output, "runtime output buffer file")->required();
  output_cmd->add_option("--name", v->name, "output binding name")->required();
  output_cmd->add_option("-o,--output", v->output, "file for the output's bytes")->required();
  output_cmd->callback([&run, v] {
    run = [v] {
      return extract_output(v->package, v->run_output, v->name, v->output, !v->no_mmap);
    };
  });

  auto* profile_cmd = app.add_subcommand("profile", "Build a profile report from a profiled run");
  profile_cmd->add_option("PACKAGE", v->package, "package file")->required();
  profile_cmd->add_option("RUN_OUTPUT", v->run_output, "runtime output buffer file")->required();
  profile_cmd->add_option("--clock-hz", v->clock_hz, "device clock frequency in hertz")
      ->required()
      ->check(CLI::Range(std::uint64_t{1}, UINT64_MAX));
  profile_cmd->add_option("-o,--output", v->output, "report file")->required();
  profile_cmd->callback([&run, v] {
    run = [v] { return profile(v->package, v->run_output, v->clock_hz, v->output, !v->no_mmap); };
  });

  auto* report_cmd =
      app.add_subcommand("report", "Show a profile report as a table, JSON or a trace");
  report_cmd->add_option("REPORT", v->input, "report file")->required();
  report_cmd->add_option("--format", v->format, "table, json or trace (Chrome Trace Event Format)")
      ->check(CLI::IsMember({"table", "json", "trace"}));
  report_cmd->add_option("--top", v->top, "longest steps listed per tile in the table");
  report_cmd->add_option("-o,--output", v->output, "file to write (default: standard output)");
  report_cmd->callback(
      [&run, v] { run = [v] { return report(v->input, v->format, v->top, v->output); }; });
}

}  // namespace vyr_tool
