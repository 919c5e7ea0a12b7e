/*
 * Builds the tool's command line and the work behind each subcommand. add_commands declares every
 * subcommand's options on one shared Values record, and each subcommand's callback, run while the
 * command line is parsed, only stores in `run` a closure that calls the matching helper below with
 * the parsed values. The helpers open packages or run outputs (mapped unless --no-mmap), hand them
 * to library functions, and write results through write_file. An output of "-" sends the data to
 * stdout and moves status lines to stderr. Failures leave the helpers as exceptions, except in
 * validate and for_each_file, which report them per file and go on.
 */
#include "commands.hpp"

#include <iostream>
#include <memory>
#include <optional>

#include "compare.hpp"
#include "diff_command.hpp"
#include "files.hpp"
#include "inspect.hpp"
#include "json_form.hpp"
#include "loading.hpp"
#include "mapped_file.hpp"
#include "message_shape.hpp"
#include "npy.hpp"
#include "number_option.hpp"
#include "package_facts.hpp"
#include "report_export.hpp"
#include "report_views.hpp"
#include "svg_map.hpp"
#include "terminal_text.hpp"
#include "tile_images.hpp"
#include "tool_error.hpp"

namespace vyr_tool {

using namespace vyr_package;

namespace {

// Runs `each` on every file, as readelf does: a file that fails is reported on stderr and the
// others still run; the exit status says whether any failed.
int for_each_file(const std::vector<std::string>& paths,
                  const std::function<void(const std::string&)>& each) {
  // Starts at success and becomes kExitFailure at the first failing file, staying so even if later
  // files succeed.
  int status = 0;
  for (const std::string& path : paths) {
    // Only ToolError is caught here; any other exception leaves the loop and skips the remaining
    // files.
    try {
      each(path);
    } catch (const ToolError& error) {
      std::cerr << "vyr-package: " << error.what() << "\n";
      status = kExitFailure;
    }
  }
  return status;
}

// Status lines go to stdout, unless the data itself does.
std::ostream& status_stream(const std::string& output) {
  // With output "-" the data takes stdout, so status goes to stderr; with "out.bin" status goes to
  // stdout.
  return output == "-" ? std::cerr : std::cout;
}

// For scripts, one line per file: its path, whether it is a valid package, why not (the error's
// kind and message), and the bytes after the message of a valid one.
Json verdict_json(const std::string& path, const FileError* error, std::size_t trailing_bytes) {
  // The field that does not apply is JSON null: a valid file with 4 trailing bytes gives ok true,
  // error null, trailing_bytes 4; a broken one gives ok false, its kind and reason, and
  // trailing_bytes null.
  return {{"path", path},
          {"ok", error == nullptr},
          {"error", error ? Json{{"kind", error->kind()}, {"message", error->reason()}} : Json()},
          {"trailing_bytes", error ? Json() : Json(trailing_bytes)}};
}

// For people, "PATH: ok" or "PATH: why not" on stdout, and bytes after the message on stderr.
int validate(const std::vector<std::string>& packages, bool as_json, bool map) {
  int status = 0;
  for (const std::string& path : packages) {
    // The caught failure is kept past the try so that both the JSON and the text branch can report
    // it.
    std::optional<FileError> error;
    std::size_t trailing_bytes = 0;
    try {
      // For a file that fails to open, trailing_bytes stays 0, so no trailing-bytes warning
      // follows its error.
      trailing_bytes = open_package(path, map).trailing_bytes;
    } catch (const FileError& failure) {
      error = failure;
      status = kExitFailure;
    }
    if (as_json) {
      // The continue skips the text line and the stderr warning, since the JSON object already
      // carries the trailing count.
      std::cout << json_line(verdict_json(path, error ? &*error : nullptr, trailing_bytes));
      continue;
    }
    // A failing file prints the error's own text alone, without the ": ok" form's path prefix.
    std::cout << escape_for_terminal(error ? error->what() : path + ": ok") << "\n";
    // The warning does not change the exit status; a valid file with trailing bytes still counts
    // as ok.
    if (trailing_bytes > 0) {
      std::cerr << "vyr-package: warning: " << escape_for_terminal(path) << ": " << trailing_bytes
                << " bytes after the package message\n";
    }
  }
  return status;
}

// Several files give one summary after another: texts apart by an empty line, JSON documents
// (each naming its file) one after the other, as a stream.
int inspect(const std::vector<std::string>& packages, bool as_json, bool map) {
  // Cleared only after a file prints, so a file that fails leaves no empty line before the next
  // summary.
  bool first = true;
  return for_each_file(packages, [&](const std::string& path) {
    const OpenedPackage package = open_package(path, map);
    const PackageSummary summary = summarize(package.view);
    if (as_json) {
      Json document = {{"path", path}};
      // The summary's keys are merged after "path", so each document names its file at the top
      // level.
      document.update(summary_json(summary));
      std::cout << json_text(document);
    } else {
      std::cout << (first ? "" : "\n") << "package: " << escape_for_terminal(path) << "\n"
                << summary_text(summary);
    }
    first = false;
  });
}

// The text goes out as it is written, from the package read in place: neither the package nor its
// text is ever whole in memory.
int to_json(const std::string& path, const std::string& output, bool map) {
  const OpenedPackage package = open_package(path, map);
  // The package view must stay valid while the writer streams from it, which holds because
  // `package` lives until the function returns.
  write_file(output, [&](std::ostream& stream) { vyr_package::write_json(package.view, stream); });
  return 0;
}

int from_json(const std::string& path, const std::string& output) {
  // The text is unmapped once read, so that its pages do not count beside the written message.
  const Application app = [&path] {
    const auto file = MappedFile::open(path);
    const auto text = file.bytes();
    auto parsed = vyr_package::from_json(
        std::string_view(reinterpret_cast<const char*>(text.data()), text.size()), path);
    // A parse failure becomes a ToolError carrying the library's message.
    if (!parsed) throw ToolError(parsed.error().message());
    return std::move(*parsed);
  }();
  std::vector<std::uint8_t> bytes;
  // A write failure is reported against the JSON input's path, since the text produced the
  // application.
  if (const auto written = app.write(bytes); !written) fail(path, written.error());
  write_file(output, bytes);
  status_stream(output) << "wrote " << output << ": " << bytes.size() << " bytes, "
                        << app.tiles.size() << " tiles\n";
  return 0;
}

// One tile's image to a file, or with no tile given every tile's into the directory `output`.
int tile_image(const std::string& path, std::optional<std::uint32_t> tile, bool pad_to_window,
               const std::string& output, bool map) {
  const OpenedPackage opened = open_package(path, map);
  const ImageRequest request{
      .package = opened.view, .package_path = path, .pad_to_window = pad_to_window};
  // A single tile's status follows the output rule; with every tile, `output` is a directory and
  // never "-", so status goes to stdout.
  if (tile)
    (void)write_tile_image(request, *tile, output, status_stream(output));
  else
    write_all_tile_images(request, output, std::cout);
  return 0;
}

// Output `name`'s bytes in the run output: a missing output is the package's fault, a run output
// too short for it is the run output's.
std::span<const std::uint8_t> output_in_run(const PackageView& package, const std::string& path,
                                            const MappedFile& run, const std::string& run_path,
                                            std::string_view name) {
  (void)expect(package.output_binding(name), path);
  // The binding is checked first so that a missing output is blamed on the package path; only then
  // is a short run output blamed on the run path.
  return expect(package.output_bytes(name, run.bytes()), run_path);
}

int extract_output(const std::string& path, const std::string& run_path, const std::string& name,
                   const std::string& format, const std::string& output, bool map) {
  const OpenedPackage package = open_package(path, map);
  const auto run = MappedFile::open(run_path);
  const auto bytes = output_in_run(package.view, path, run, run_path, name);
  if (format == "npy") {
    // The binding is looked up again because output_in_run returns only the bytes, and npy needs
    // its dtype and shape.
    const auto& binding = expect(package.view.output_binding(name), path).binding;
    write_file(output, npy_file(bytes, name, binding.dtype, binding.shape));
  } else {
    write_file(output, bytes);
  }
  // The offset is the distance from the run buffer's start: bytes beginning 256 bytes into the run
  // output print offset 256.
  status_stream(output) << "output " << name << ": " << bytes.size()
                        << " bytes from run output offset " << bytes.data() - run.bytes().data()
                        << " written to " << output << "\n";
  return 0;
}

int profile(const std::string& path, const std::string& run_path, std::uint64_t clock_hz,
            const std::string& output, bool map) {
  const OpenedPackage package = open_package(path, map);
  const auto run = MappedFile::open(run_path);
  // A run output too short for the whole cycle output is cut off: say by how much.
  (void)output_in_run(package.view, path, run, run_path, kProfileCyclesOutput);
  const ProfileReport report = expect(package.view.profile_report(run.bytes(), clock_hz), path);
  std::vector<std::uint8_t> bytes;
  if (const auto written = report.write(bytes); !written) fail(output, written.error());
  write_file(output, bytes);
  std::size_t samples = 0;
  // Totals samples over all tiles: two tiles with 100 and 50 samples print 150.
  for (const TileProfile& tile : report.tiles) samples += tile.samples.size();
  status_stream(output) << "wrote " << output << ": " << report.tiles.size() << " tiles, "
                        << samples << " samples at " << clock_hz << " Hz\n";
  return 0;
}

int report(const std::string& path, const std::string& format, std::size_t top,
           const std::string& output) {
  const ProfileReport loaded = load_report(path);
  std::string text;
  // --format is limited to five names by its check, so the final else is "trace".
  if (format == "table") {
    text = report_table(loaded, top);
  } else if (format == "json") {
    text = vyr_package::to_json(loaded);
  } else if (format == "csv") {
    text = report_csv(loaded);
  } else if (format == "jsonl") {
    text = report_jsonl(loaded);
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
    // An output of "-" is the default, and the report format defaults to "table".
    std::string package, input, run_output, output = "-", name, format = "table";
    std::string output_format = "raw";
    std::uint64_t tile = 0;
    std::uint64_t clock_hz = 0;
    std::uint64_t top = 5;
    bool json = false;
    bool all_tiles = false;
    bool pad_to_window = false;
    bool no_mmap = false;
  };
  // Shared ownership keeps the values alive after add_commands returns, since the callbacks and
  // the `run` closures copy this pointer.
  auto v = std::make_shared<Values>();
  app.add_flag("--no-mmap", v->no_mmap,
               "read package files into memory instead of mapping them (for files that another "
               "process may shorten meanwhile)");

  auto* validate_cmd =
      app.add_subcommand("validate", "Check packages: prints PACKAGE: ok or the first broken rule");
  validate_cmd->add_option("PACKAGE", v->packages, "package files")->required();
  validate_cmd->add_flag("--json", v->json,
                         "print one JSON object per file and line: path, ok, error kind and "
                         "message, trailing bytes");
  // The callback runs during parsing and only stores the closure; validation happens when the
  // caller invokes `run`, which must outlive the App.
  validate_cmd->callback(
      [&run, v] { run = [v] { return validate(v->packages, v->json, !v->no_mmap); }; });

  auto* inspect_cmd =
      app.add_subcommand("inspect", "Summarise packages: tiles, tensors, host exchange, plans");
  inspect_cmd->add_option("PACKAGE", v->packages, "package files")->required();
  inspect_cmd->add_flag("--json", v->json, "print each summary as a JSON document");
  inspect_cmd->callback(
      [&run, v] { run = [v] { return inspect(v->packages, v->json, !v->no_mmap); }; });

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

  auto* tile_cmd =
      app.add_subcommand("tile-image", "Write the flat memory image of one tile or of every tile");
  tile_cmd->add_option("PACKAGE", v->package, "package file")->required();
  // The bound of UINT32_MAX makes the narrowing cast below exact.
  auto* tile_option =
      add_number_option(*tile_cmd, "--tile", v->tile, 0, UINT32_MAX, "physical tile number");
  tile_cmd
      ->add_flag("--all", v->all_tiles,
                 "every tile's image as tile-<N>.bin in the directory -o, with index.json of "
                 "load bases and sizes")
      ->excludes(tile_option);
  tile_cmd->add_flag("--pad-to-window", v->pad_to_window,
                     "pad the image to the whole tile window [0x4c000, 0xe8000), which then is "
                     "its load base");
  tile_cmd->add_option("-o,--output", v->output, "image file, or with --all a directory")
      ->required();
  tile_cmd->callback([&run, v, tile_option] {
    // count() tells "--tile 0" from no --tile at all, since both leave v->tile at 0.
    if (!v->all_tiles && tile_option->count() == 0) throw CLI::RequiredError("--tile or --all");
    // "-" is the output default, and --all needs a real directory.
    if (v->all_tiles && v->output == "-")
      throw CLI::ValidationError("--output", "--all writes files into a directory");
    std::optional<std::uint32_t> tile;
    // Chosen at parse time and copied into the closure; with --all the tile stays empty and every
    // tile is written.
    if (!v->all_tiles) tile = static_cast<std::uint32_t>(v->tile);
    run = [v, tile] {
      return tile_image(v->package, tile, v->pad_to_window, v->output, !v->no_mmap);
    };
  });

  auto* output_cmd =
      app.add_subcommand("output", "Extract one output's bytes from a runtime output buffer");
  output_cmd->add_option("PACKAGE", v->package, "package file")->required();
  output_cmd->add_option("RUN_OUTPUT", v->run_output, "runtime output buffer file")->required();
  output_cmd->add_option("--name", v->name, "output binding name")->required();
  output_cmd
      ->add_option("--format", v->output_format,
                   "raw (the bytes as they are) or npy (a NumPy array of the binding's dtype "
                   "and shape)")
      ->check(CLI::IsMember({"raw", "npy"}));
  output_cmd->add_option("-o,--output", v->output, "file for the output's bytes")->required();
  output_cmd->footer(
      "Example:\n  vyr-package output model.vpkg run.bin --name logits --format npy -o "
      "logits.npy");
  output_cmd->callback([&run, v] {
    run = [v] {
      return extract_output(v->package, v->run_output, v->name, v->output_format, v->output,
                            !v->no_mmap);
    };
  });

  auto* profile_cmd = app.add_subcommand("profile", "Build a profile report from a profiled run");
  profile_cmd->add_option("PACKAGE", v->package, "package file")->required();
  profile_cmd->add_option("RUN_OUTPUT", v->run_output, "runtime output buffer file")->required();
  // The lower bound of 1 keeps a zero clock out of the report's timing.
  add_number_option(*profile_cmd, "--clock-hz", v->clock_hz, 1, UINT64_MAX,
                    "device clock frequency in hertz")
      ->required();
  profile_cmd->add_option("-o,--output", v->output, "report file")->required();
  profile_cmd->callback([&run, v] {
    run = [v] { return profile(v->package, v->run_output, v->clock_hz, v->output, !v->no_mmap); };
  });

  auto* report_cmd =
      app.add_subcommand("report", "Show a profile report as a table, JSON or a trace");
  report_cmd->add_option("REPORT", v->input, "report file")->required();
  report_cmd
      ->add_option("--format", v->format,
                   "table, json, trace (Chrome Trace Event Format), csv or jsonl (one row or "
                   "JSON object per sample)")
      ->check(CLI::IsMember({"table", "json", "trace", "csv", "jsonl"}));
  // A top of 0 is allowed by the range and passed to report_table as given.
  add_number_option(*report_cmd, "--top", v->top, 0, SIZE_MAX,
                    "longest steps listed per tile in the table");
  report_cmd->add_option("-o,--output", v->output, "file to write (default: standard output)");
  report_cmd->footer("Example:\n  vyr-package report run.report --format csv -o run.csv");
  report_cmd->callback(
      [&run, v] { run = [v] { return report(v->input, v->format, v->top, v->output); }; });

  // These subcommands are added after the ones above and use the same `run`.
  add_diff_command(app, run);
  add_compare_command(app, run);
  add_map_command(app, run);
}

}  // namespace vyr_tool
