// Runs the vyr-package executable on the bundled example and on broken inputs.

#include <sys/wait.h>

#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>

#include "support/fixtures.hpp"
#include "support/reading.hpp"

namespace vyr_test {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

struct ToolRun {
  int code;
  std::string out;
  std::string err;
};

std::string slurp(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

class Tool : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    dir_ = fs::temp_directory_path() / ("vyr-tool-test-" + std::to_string(::getpid()));
    fs::create_directories(dir_);
    const ToolRun made =
        run("from-json " + example("package.json") + " -o " + path("example.vpkg"));
    ASSERT_EQ(made.code, 0) << made.err;
  }
  static void TearDownTestSuite() { fs::remove_all(dir_); }

  static std::string example(const std::string& name) {
    return std::string(VYR_EXAMPLES_DIR) + "/" + name;
  }
  static std::string path(const std::string& name) { return (dir_ / name).string(); }
  static void write(const std::string& name, const std::string& text) {
    std::ofstream(path(name), std::ios::binary) << text;
  }

  static ToolRun run(const std::string& args) {
    const std::string command = std::string(VYR_TOOL_PATH) + " " + args + " >" + path("stdout") +
                                " 2>" + path("stderr") + " </dev/null";
    const int status = std::system(command.c_str());
    return ToolRun{WIFEXITED(status) ? WEXITSTATUS(status) : -1, slurp(path("stdout")),
                   slurp(path("stderr"))};
  }

  static inline fs::path dir_;
};

TEST_F(Tool, JsonRoundTripIsByteIdentical) {
  ASSERT_EQ(run("to-json " + path("example.vpkg") + " -o " + path("example.json")).code, 0);
  const ToolRun again = run("from-json " + path("example.json") + " -o " + path("again.vpkg"));
  ASSERT_EQ(again.code, 0) << again.err;
  EXPECT_EQ(slurp(path("again.vpkg")), slurp(path("example.vpkg")));
  // The JSON form holds every field: it matches the library's records exactly.
  const auto bytes = slurp(path("example.vpkg"));
  const auto app =
      read_package(std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()));
  ASSERT_TRUE(succeeds(app));
  const json form = json::parse(slurp(path("example.json")));
  EXPECT_EQ(form["tiles"].size(), app->tiles.size());
  EXPECT_EQ(form["host_exchange"]["calls"][0]["input_batch_ends"], json({2, 3}));
  EXPECT_EQ(form["tiles"][0]["segments"][1]["data"], "0000000000000000ffffffffffffffff");
}

TEST_F(Tool, ValidateReportsEachFile) {
  write("garbage.vpkg", "not a package at all");
  const ToolRun ok = run("validate " + path("example.vpkg"));
  EXPECT_EQ(ok.code, 0);
  EXPECT_EQ(ok.out, path("example.vpkg") + ": ok\n");
  const ToolRun mixed = run("validate " + path("example.vpkg") + " " + path("garbage.vpkg") + " " +
                            path("missing.vpkg"));
  EXPECT_EQ(mixed.code, 1);
  EXPECT_NE(mixed.out.find(path("example.vpkg") + ": ok\n"), std::string::npos);
  EXPECT_NE(mixed.out.find(path("garbage.vpkg") + ": malformed message"), std::string::npos)
      << mixed.out;
  EXPECT_NE(mixed.out.find(path("missing.vpkg") + ": cannot read: No such file or directory"),
            std::string::npos)
      << mixed.out;
}

TEST_F(Tool, PackagesMappedOrReadGiveTheSameResults) {
  const std::string package = path("example.vpkg");
  for (const std::string& command :
       {"validate " + package + " " + dir_.string(), "inspect --json " + package,
        "to-json " + package, "tile-image " + package + " --tile 1 -o -",
        "output " + package + " " + example("run-output.bin") + " --name logits -o -"}) {
    const ToolRun mapped = run(command);
    const ToolRun read = run(command + " --no-mmap");
    EXPECT_EQ(mapped.code, read.code) << command;
    EXPECT_EQ(mapped.out, read.out) << command;
    EXPECT_EQ(mapped.err, read.err) << command;
  }
  const ToolRun directory = run("validate " + dir_.string());
  EXPECT_EQ(directory.code, 1);
  EXPECT_EQ(directory.out, dir_.string() + ": cannot read: Is a directory\n");
}

TEST_F(Tool, InspectSummarisesThePackage) {
  const ToolRun text = run("inspect " + path("example.vpkg"));
  ASSERT_EQ(text.code, 0) << text.err;
  for (const char* line :
       {"compiler version: vyrc 0.4.2", "tiles: 4",
        "tile 0: 3 segments, 112 data bytes, load base 0x4c000, image 24576 bytes",
        "\"profile.cycles\" u32 [22], extent 88 bytes, 4 slices on tiles [0, 1, 2, 3], at run "
        "output offset 40",
        "call \"load_image\": command 2, phases 4, 1 invocations, 3 input slices in 2 batches",
        "0x4018 = 0xc000000d", "region \"linked executable\" on tile any"}) {
    EXPECT_NE(text.out.find(line), std::string::npos) << line;
  }
  const ToolRun as_json = run("inspect --json " + path("example.vpkg"));
  ASSERT_EQ(as_json.code, 0);
  const json summary = json::parse(as_json.out);
  EXPECT_EQ(summary["tiles"].size(), 4u);
  EXPECT_EQ(summary["outputs"][1]["run_output_offset"], 40);
  EXPECT_EQ(summary["profile_tiles"][3]["steps"], 6);
}

TEST_F(Tool, TileImageAndOutputExtraction) {
  const ToolRun image =
      run("tile-image " + path("example.vpkg") + " --tile 2 -o " + path("tile2.bin"));
  ASSERT_EQ(image.code, 0) << image.err;
  EXPECT_NE(image.out.find("tile 2: load base 0x4c000, 24576 bytes"), std::string::npos);
  EXPECT_EQ(fs::file_size(path("tile2.bin")), 24576u);
  EXPECT_EQ(run("tile-image " + path("example.vpkg") + " --tile 9 -o " + path("tile9.bin")).err,
            "vyr-package: " + path("example.vpkg") + ": unknown tile 9\n");
  EXPECT_FALSE(fs::exists(path("tile9.bin")));

  const ToolRun logits = run("output " + path("example.vpkg") + " " + example("run-output.bin") +
                             " --name logits -o " + path("logits.bin"));
  ASSERT_EQ(logits.code, 0) << logits.err;
  EXPECT_EQ(slurp(path("logits.bin")), slurp(example("run-output.bin")).substr(0, 40));

  write("short-run.bin", std::string(100, '\0'));
  const ToolRun cycles = run("output " + path("example.vpkg") + " " + path("short-run.bin") +
                             " --name profile.cycles -o " + path("cycles.bin"));
  EXPECT_EQ(cycles.code, 1);
  EXPECT_NE(cycles.err.find("holds 100 bytes, but output profile.cycles occupies bytes 40 to 128"),
            std::string::npos)
      << cycles.err;
  EXPECT_EQ(run("output " + path("example.vpkg") + " " + path("short-run.bin") +
                " --name image -o " + path("x"))
                .err,
            "vyr-package: " + path("example.vpkg") + ": application has no image output binding\n");
}

TEST_F(Tool, ProfileAndReports) {
  const ToolRun made = run("profile " + path("example.vpkg") + " " + example("run-output.bin") +
                           " --clock-hz 1500000000 -o " + path("example.report"));
  ASSERT_EQ(made.code, 0) << made.err;
  EXPECT_EQ(made.out,
            "wrote " + path("example.report") + ": 4 tiles, 18 samples at 1500000000 Hz\n");

  const ToolRun table = run("report " + path("example.report"));
  ASSERT_EQ(table.code, 0) << table.err;
  EXPECT_NE(table.out.find("tile 0: 5 steps, 9965 cycles, 6.643 us"), std::string::npos)
      << table.out;
  EXPECT_NE(table.out.find("#3 Compute operation.2 / relu_u8: 4391 cycles"), std::string::npos);

  const ToolRun as_json = run("report --format json " + path("example.report"));
  ASSERT_EQ(as_json.code, 0);
  const json report = json::parse(as_json.out);
  EXPECT_EQ(report["clock_hz"], 1500000000u);
  EXPECT_EQ(report["tiles"][3]["samples"].size(), 6u);

  const ToolRun trace = run("report --format trace " + path("example.report"));
  ASSERT_EQ(trace.code, 0);
  const json events = json::parse(trace.out)["traceEvents"];
  std::size_t complete = 0, threads = 0;
  for (const json& event : events) {
    if (event["ph"] == "X") {
      ++complete;
      EXPECT_GE(event["dur"].get<double>(), 0.0);
      EXPECT_LT(event["dur"].get<double>(), 10.0)
          << "a wrapped counter must not yield a huge duration";
      EXPECT_TRUE(event["args"].contains("operation") && event["args"].contains("kernel") &&
                  event["args"].contains("kind"));
    }
    if (event["ph"] == "M" && event["name"] == "thread_name") ++threads;
  }
  EXPECT_EQ(complete, 18u);
  EXPECT_EQ(threads, 4u);
}

TEST_F(Tool, BrokenJsonIsReportedWithItsLocation) {
  write("syntax.json", "{\n  \"tiles\": [\n    {\"physical_tile\": 0,}\n  ]\n}\n");
  const ToolRun syntax = run("from-json " + path("syntax.json") + " -o " + path("out.vpkg"));
  EXPECT_EQ(syntax.code, 1);
  EXPECT_NE(syntax.err.find(path("syntax.json") + ":3:25: syntax error"), std::string::npos)
      << syntax.err;

  write("unknown.json", R"({"tiles": [{"physical_tile": 0, "segments": [{"adress": 1}]}]})");
  EXPECT_EQ(
      run("from-json " + path("unknown.json") + " -o " + path("out.vpkg")).err,
      "vyr-package: " + path("unknown.json") + ": tiles[0].segments[0].adress: unknown field\n");

  write("range.json", R"({"tiles": [{"physical_tile": 4294967296}]})");
  EXPECT_NE(run("from-json " + path("range.json") + " -o " + path("out.vpkg"))
                .err.find("tiles[0].physical_tile: expected an unsigned 32-bit number"),
            std::string::npos);
}

TEST_F(Tool, RefusedWritesLeaveExistingFilesAlone) {
  write("keep.vpkg", "precious");
  write("empty.json", "{}");
  const ToolRun refused = run("from-json " + path("empty.json") + " -o " + path("keep.vpkg"));
  EXPECT_EQ(refused.code, 1);
  EXPECT_EQ(refused.err, "vyr-package: " + path("empty.json") + ": application has no tiles\n");
  EXPECT_EQ(slurp(path("keep.vpkg")), "precious");
}

TEST_F(Tool, UsageErrorsExitWithTwo) {
  EXPECT_EQ(run("").code, 2);
  EXPECT_EQ(run("frobnicate").code, 2);
  EXPECT_EQ(run("tile-image " + path("example.vpkg") + " -o x").code, 2);
  EXPECT_EQ(run("report --format pdf x").code, 2);
  EXPECT_EQ(run("profile a b --clock-hz 0 -o c").code, 2);
  EXPECT_EQ(run("--log-level loud validate x").code, 2);
  const ToolRun help = run("report --help");
  EXPECT_EQ(help.code, 0);
  EXPECT_NE(help.out.find("--format"), std::string::npos);
}

TEST_F(Tool, LogLevelPrintsTheLibrarysEvents) {
  const ToolRun logged = run("--log-level trace tile-image " + path("example.vpkg") +
                             " --tile 0 -o " + path("t0.bin"));
  ASSERT_EQ(logged.code, 0);
  EXPECT_NE(
      logged.err.find("INFO vyr_package: application package read tiles=4 compiler=\"vyrc 0.4.2\""),
      std::string::npos)
      << logged.err;
  EXPECT_NE(logged.err.find(
                "TRACE vyr_package: reconstructing tile image physical_tile=0 load_base=0x4c000 "
                "image_bytes=24576"),
            std::string::npos);
  EXPECT_EQ(run("tile-image " + path("example.vpkg") + " --tile 0 -o " + path("t0.bin")).err, "");
  const ToolRun after = run("validate " + path("example.vpkg") + " --log-level info");
  EXPECT_NE(after.err.find("INFO vyr_package: reading application package"), std::string::npos);
  EXPECT_EQ(run("--version").out, "vyr-package 0.1.0\n");
}

}  // namespace
}  // namespace vyr_test
