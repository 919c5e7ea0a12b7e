// Runs the vyr-package executable on the bundled example and on broken inputs.

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <set>
#include <sstream>

#include "support/fixtures.hpp"
#include "support/reading.hpp"
#include "support/sanitizers.hpp"

namespace vyr_test {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

// Outcome of one tool run. `code` is the exit status, or -1 when the process did not exit
// normally, for example when a signal ended it. `out` and `err` hold the whole standard output and
// standard error as raw bytes.
struct ToolRun {
  int code;
  std::string out;
  std::string err;
};

// Reads the whole file in binary mode, so bytes such as '\r' or NUL come back unchanged. A file
// that cannot be opened leaves the stream failed, so the iterator range is empty and the result is
// "".
std::string slurp(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Fixture shared by every test below. SetUpTestSuite creates one temporary directory and builds
// example.vpkg in it once, and most tests read that package. Tests add their own files to the same
// directory, so a test must not depend on another test's leftovers unless it wrote them itself.
class Tool : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // The process id in the name keeps two test processes that run at once from sharing, and
    // deleting, each other's files.
    dir_ = fs::temp_directory_path() / ("vyr-tool-test-" + std::to_string(::getpid()));
    fs::create_directories(dir_);
    // Builds the shared package from the bundled JSON example. On failure the assertion prints the
    // tool's standard error.
    const ToolRun made =
        run("from-json " + example("package.json") + " -o " + path("example.vpkg"));
    ASSERT_EQ(made.code, 0) << made.err;
  }
  // Removes the directory together with every file the tests wrote into it, including the captured
  // stdout and stderr files.
  static void TearDownTestSuite() { fs::remove_all(dir_); }

  // Joins a file name onto the examples directory, which the build supplies through
  // VYR_EXAMPLES_DIR.
  static std::string example(const std::string& name) {
    return std::string(VYR_EXAMPLES_DIR) + "/" + name;
  }
  // Every scratch path lives under dir_. Because the paths are absolute, commands built from them
  // work whatever the working directory of the shell is.
  static std::string path(const std::string& name) { return (dir_ / name).string(); }
  // Truncates and writes in binary mode. The temporary stream is closed at the end of the
  // statement, so the file is complete before the next command reads it.
  static void write(const std::string& name, const std::string& text) {
    std::ofstream(path(name), std::ios::binary) << text;
  }

  // Runs the tool; `shell_before` and `stdout_path` shape the command line around it.
  static ToolRun run(const std::string& args, const std::string& stdout_path = "",
                     const std::string& shell_before = "") {
    // Unless the caller names another target, output goes to one shared file. Each run overwrites
    // it, and the file is read back into the ToolRun before the next run can replace it.
    const std::string out = stdout_path.empty() ? path("stdout") : stdout_path;
    // Standard input is empty unless `shell_before` pipes into the tool ("cat x | ").
    const std::string input = shell_before.ends_with("| ") ? "" : " </dev/null";
    // The command is built as one shell line: prefix, tool, arguments, then redirections of
    // stdout, stderr and stdin. For example, with shell_before "ulimit -d 262144; " the limit
    // applies to the tool, and stdin still comes from /dev/null because the prefix does not end in
    // "| ".
    const std::string command = shell_before + std::string(VYR_TOOL_PATH) + " " + args + " >" +
                                out + " 2>" + path("stderr") + input;
    // std::system runs the line through the shell and returns a wait status, not the exit code.
    // WIFEXITED and WEXITSTATUS decode it.
    const int status = std::system(command.c_str());
    // Both captured files are read after the process has ended, so they hold everything it wrote.
    return ToolRun{WIFEXITED(status) ? WEXITSTATUS(status) : -1, slurp(path("stdout")),
                   slurp(path("stderr"))};
  }

  // An inline static member, so one path exists for the whole suite. SetUpTestSuite sets it before
  // any test runs.
  static inline fs::path dir_;
};

// Converts the package to JSON and back. The result must equal the original byte for byte, which
// shows that the JSON form loses nothing the binary encoding keeps.
TEST_F(Tool, JsonRoundTripIsByteIdentical) {
  ASSERT_EQ(run("to-json " + path("example.vpkg") + " -o " + path("example.json")).code, 0);
  const ToolRun again = run("from-json " + path("example.json") + " -o " + path("again.vpkg"));
  ASSERT_EQ(again.code, 0) << again.err;
  EXPECT_EQ(slurp(path("again.vpkg")), slurp(path("example.vpkg")));
  // The JSON form holds every field: it matches the library's records exactly.
  const auto bytes = slurp(path("example.vpkg"));
  // Parses the same bytes with the library directly, so the tool's JSON can be checked against the
  // library's own records rather than only against itself.
  const auto app =
      read_package(std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()));
  ASSERT_TRUE(succeeds(app));
  const json form = json::parse(slurp(path("example.json")));
  // The tile counts must agree, and two sample fields must hold known values. The second is a
  // segment's data, written as a hex string in JSON.
  EXPECT_EQ(form["tiles"].size(), app->tiles.size());
  EXPECT_EQ(form["host_exchange"]["calls"][0]["input_batch_ends"], json({2, 3}));
  EXPECT_EQ(form["tiles"][0]["segments"][1]["data"], "0000000000000000ffffffffffffffff");
}

TEST_F(Tool, ValidateReportsEachFile) {
  // A file with arbitrary text that the message parser must reject as malformed.
  write("garbage.vpkg", "not a package at all");
  const ToolRun ok = run("validate " + path("example.vpkg"));
  EXPECT_EQ(ok.code, 0);
  // For validate, each file's verdict goes to standard output, one line per file, as "<path>: ok"
  // for a good package.
  EXPECT_EQ(ok.out, path("example.vpkg") + ": ok\n");
  // Three files are checked in one run: a good one, a garbage one and a missing one. Any failure
  // makes the exit code 1, and the good file is still reported as ok.
  const ToolRun mixed = run("validate " + path("example.vpkg") + " " + path("garbage.vpkg") + " " +
                            path("missing.vpkg"));
  EXPECT_EQ(mixed.code, 1);
  EXPECT_NE(mixed.out.find(path("example.vpkg") + ": ok\n"), std::string::npos);
  EXPECT_NE(mixed.out.find(path("garbage.vpkg") + ": malformed message"), std::string::npos)
      << mixed.out;
  // The text after "cannot read:" is the system's error description for a missing file.
  EXPECT_NE(mixed.out.find(path("missing.vpkg") + ": cannot read: No such file or directory"),
            std::string::npos)
      << mixed.out;
}

// Checks that memory-mapped reading and --no-mmap reading give identical exit codes, output and
// errors. The list includes a failing input (the directory), so error paths are compared too.
TEST_F(Tool, PackagesMappedOrReadGiveTheSameResults) {
  const std::string package = path("example.vpkg");
  // "-o -" writes to standard output, so the extracted bytes are captured and compared between the
  // two reading modes.
  for (const std::string& command :
       {"validate " + package + " " + dir_.string(), "inspect --json " + package,
        "to-json " + package, "tile-image " + package + " --tile 1 -o -",
        "output " + package + " " + example("run-output.bin") + " --name logits -o -"}) {
    // Each command runs twice. The --no-mmap form adds the option after the subcommand's own
    // arguments, so the option is accepted in that position.
    const ToolRun mapped = run(command);
    const ToolRun read = run(command + " --no-mmap");
    EXPECT_EQ(mapped.code, read.code) << command;
    EXPECT_EQ(mapped.out, read.out) << command;
    EXPECT_EQ(mapped.err, read.err) << command;
  }
  // Passing a directory where a file is expected fails with exit 1, and the system's description
  // is quoted after "cannot read:".
  const ToolRun directory = run("validate " + dir_.string());
  EXPECT_EQ(directory.code, 1);
  EXPECT_EQ(directory.out, dir_.string() + ": cannot read: Is a directory\n");
}

// Every input of every subcommand goes through the library's one input path, which logs how it
// took each file: with --no-mmap, none may be mapped.
TEST_F(Tool, NoMmapReachesEveryInputOfEverySubcommand) {
  const std::string package = path("example.vpkg"), run_output = example("run-output.bin");
  // Produces a profile report first, because the report and compare commands in the table below
  // need one as input.
  ASSERT_EQ(
      run("profile " + package + " " + run_output + " --clock-hz 1000 -o " + path("no-mmap.report"))
          .code,
      0);
  const std::string report = path("no-mmap.report");
  // Each entry pairs a command with the number of input files it opens. For example, diff of a
  // package against itself counts 2, because the same file is taken once for each side.
  const struct {
    std::string args;
    int inputs;
  } commands[] = {
      {"validate " + package, 1},
      {"inspect " + package, 1},
      {"to-json " + package + " -o " + path("no-mmap.json"), 1},
      {"from-json " + example("package.json") + " -o " + path("no-mmap.vpkg"), 1},
      {"tile-image " + package + " --tile 1 -o " + path("no-mmap.bin"), 1},
      {"output " + package + " " + run_output + " --name logits -o " + path("no-mmap.bin"), 2},
      {"profile " + package + " " + run_output + " --clock-hz 9 -o " + path("no-mmap.r"), 2},
      {"report " + report + " --format csv", 1},
      {"diff " + package + " " + package, 2},
      {"compare " + report + " " + report, 2},
      {"map " + package + " -o " + path("no-mmap.svg"), 1},
  };
  // Counts the occurrences of a phrase by restarting the search one byte after each match. For "ab
  // ab" and "ab" the result is 2.
  const auto count = [](const std::string& text, const std::string& what) {
    std::size_t found = 0;
    for (auto at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++found;
    return static_cast<int>(found);
  };
  for (const auto& c : commands) {
    // --no-mmap and --log-level come before the subcommand as global options. The debug level
    // makes the library log how each input was taken.
    const ToolRun copied = run("--no-mmap --log-level debug " + c.args);
    EXPECT_EQ(copied.code, 0) << c.args << "\n" << copied.err;
    // With --no-mmap no input may be mapped, and every input must be read into memory, exactly
    // c.inputs times.
    EXPECT_EQ(count(copied.err, "input file mapped"), 0) << c.args;
    EXPECT_EQ(count(copied.err, "input file read into memory"), c.inputs) << c.args;
    // Without the option every input is mapped. This shows that the flag, not the file kind,
    // decides the reading mode.
    const ToolRun mapped = run("--log-level debug " + c.args);
    EXPECT_EQ(count(mapped.err, "input file mapped"), c.inputs) << c.args;
  }
}

TEST_F(Tool, InspectWithoutSelectorsFitsAScreen) {
  // Without selectors, inspect prints a fixed-size summary. The text is compared whole, so any
  // change to wording, order or counts in the summary breaks this test.
  const ToolRun text = run("inspect " + path("example.vpkg"));
  ASSERT_EQ(text.code, 0) << text.err;
  EXPECT_EQ(text.out,
            "package: " + path("example.vpkg") +
                "\n"
                "compiler version: vyrc 0.4.2\n"
                "header: schema version 5, target vyr21\n"
                "tiles: 4 (0-3), 12 segments, 544 data bytes, 98304 image bytes\n"
                "  largest images: tile 0 24576 bytes, tile 1 24576 bytes, tile 2 24576 bytes\n"
                "bindings: 1 inputs (1024 bytes), 2 outputs (128 bytes), 1 weights (576 bytes)\n"
                "  input \"image\" u8 [1, 32, 32], 1024 bytes, 2 slices on tiles 0-1\n"
                "  weight \"conv.weight\" f32 [16, 3, 3], 576 bytes, 4 slices on tiles 0-3\n"
                "  output \"profile.cycles\" u32 [22], 88 bytes, 4 slices on tiles 0-3\n"
                "  output \"logits\" f32 [10], 40 bytes, 1 slices on tiles 3\n"
                "host exchange: 2 pages (69632 bytes), 2 calls, 4 slices\n"
                "entry points: 2: \"main\", \"warmup\"\n"
                "device config writes: 2\n"
                "profiling plans: 4 (tiles 0-3), 18 steps, 7 Compute, 5 Exchange, 2 Idle, 4 "
                "Synchronization, 15 exchange activities\n"
                "debug map: 2 symbols, 2 regions\n"
                "more: --header --tiles --tensors --host --profile --debug, or --all\n");
  // The JSON summary holds the same facts in structured form. Tile numbers are given as runs of
  // first and last tile, here one run from 0 to 3, which the text shows as "(0-3)".
  const json summary = json::parse(run("inspect --json " + path("example.vpkg")).out)["summary"];
  EXPECT_EQ(summary["tiles"]["runs"], json({{0, 3}}));
  EXPECT_EQ(summary["bindings"]["largest"][0]["name"], "image");
  EXPECT_EQ(summary["profile_tiles"]["steps"], 18);
}

TEST_F(Tool, InspectSelectorsChooseSections) {
  const std::string example = path("example.vpkg");
  // One row per selector set. It lists texts that must appear in the plain output, texts that must
  // not appear, and the exact set of top-level JSON keys for the same selectors.
  const struct {
    const char* selectors;
    std::vector<std::string> text_has, text_lacks, json_keys;
  } cases[] = {
      {"--header",
       {"header: schema version 5, target vyr21", "\"warmup\": command 7", "0x4018 = 0xc000000d"},
       {"tiles:", "inputs:"},
       {"path", "schema_version", "target", "compiler_version", "entry_points",
        "device_config_writes"}},
      {"--tiles",
       {"tile 3: 3 segments, 160 data bytes",
        "       #   address       end    memory      data       flags\n"
        "       0   0x4c000   0x4c400      1024       144         0x5\n"},
       {"inputs:", "header:"},
       {"path", "tiles"}},
      {"--tensors --debug",
       {"\"conv.weight\" f32 [16, 3, 3], extent 576 bytes, 4 slices on tiles 0-3",
        "region \"linked executable\" on tile any"},
       {"tiles:", "host exchange:"},
       {"path", "inputs", "outputs", "weights", "debug_symbols", "debug_regions"}},
      {"--host --profile",
       {"call \"load_image\": command 2", "tile 3: 6 steps"},
       {"tiles:", "debug map:"},
       {"path", "host_exchange", "profile_tiles"}},
  };
  for (const auto& c : cases) {
    // Selectors follow the package path, and several can be given at once, as in "--tensors
    // --debug".
    const ToolRun text = run("inspect " + example + " " + c.selectors);
    ASSERT_EQ(text.code, 0) << c.selectors << text.err;
    for (const std::string& part : c.text_has)
      EXPECT_NE(text.out.find(part), std::string::npos) << c.selectors << ": " << part;
    for (const std::string& part : c.text_lacks)
      EXPECT_EQ(text.out.find(part), std::string::npos) << c.selectors << ": " << part;
    // "path" appears among the keys of every case, so each JSON document names its file whatever
    // sections are chosen.
    const json document = json::parse(run("inspect --json " + example + " " + c.selectors).out);
    std::vector<std::string> keys;
    for (auto item = document.begin(); item != document.end(); ++item) keys.push_back(item.key());
    std::vector<std::string> expected = c.json_keys;
    std::sort(expected.begin(), expected.end());  // json here is nlohmann::json, keys sorted
    EXPECT_EQ(keys, expected) << c.selectors;
  }
  // In the tile section's JSON, addresses and sizes are plain numbers. Segment 1 of the first tile
  // starts at 0x4d000, with 2048 bytes of memory and 16 of data.
  const json segment =
      json::parse(run("inspect --json --tiles " + example).out)["tiles"][0]["segments"][1];
  EXPECT_EQ(segment,
            json({{"address", 0x4d000}, {"memory_size", 2048}, {"data_size", 16}, {"flags", 6}}));
}

TEST_F(Tool, InspectAllShowsEverySection) {
  // --all prints every section. Each expected line comes from a different section: header, tiles,
  // tensors, host exchange, device config and debug map.
  const ToolRun text = run("inspect --all " + path("example.vpkg"));
  ASSERT_EQ(text.code, 0) << text.err;
  for (const char* line :
       {"compiler version: vyrc 0.4.2", "tiles: 4",
        "tile 0: 3 segments, 112 data bytes, load base 0x4c000, image 24576 bytes",
        "\"profile.cycles\" u32 [22], extent 88 bytes, 4 slices on tiles 0-3, at run "
        "output offset 40",
        "call \"load_image\": command 2, phases 4, 1 invocations, 3 input slices in 2 batches",
        "0x4018 = 0xc000000d", "region \"linked executable\" on tile any"}) {
    EXPECT_NE(text.out.find(line), std::string::npos) << line;
  }
  // The JSON of --all holds the same sections as the text.
  const ToolRun as_json = run("inspect --all --json " + path("example.vpkg"));
  ASSERT_EQ(as_json.code, 0);
  const json summary = json::parse(as_json.out);
  EXPECT_EQ(summary["path"], path("example.vpkg"));
  EXPECT_EQ(summary["tiles"].size(), 4u);
  // The second output sits at run output offset 40, just after the 40 bytes of the f32[10] logits
  // output.
  EXPECT_EQ(summary["outputs"][1]["run_output_offset"], 40);
  EXPECT_EQ(summary["profile_tiles"][3]["steps"], 6);
  // Addresses are numbers in JSON; hexadecimal is for the text.
  EXPECT_EQ(summary["tiles"][0]["load_base"], 0x4c000);
  EXPECT_EQ(summary["tiles"][0]["entry_point"], 0x4c000);
  EXPECT_EQ(summary["device_config_writes"][0], json({{"offset", 0x4018}, {"value", 0xc000000d}}));
  EXPECT_TRUE(summary["debug_symbols"][0]["address"].is_number());
  const json& region = summary["debug_regions"][0];
  EXPECT_EQ(region["name"], "linked executable");
  // The region belongs to no tile. The JSON gives null where the text prints "on tile any".
  EXPECT_TRUE(region["physical_tile"].is_null()) << "a region of no tile";
  EXPECT_TRUE(region["address"].is_number());
}

// Several files are summarised one after the other, as readelf does; one that cannot be read is
// reported and does not stop the others.
TEST_F(Tool, InspectTakesSeveralFiles) {
  // The missing file sits between two copies of the same package, so the test shows that reading
  // continues after a failure.
  const std::string files =
      path("example.vpkg") + " " + path("absent.vpkg") + " " + path("example.vpkg");
  const std::string absent =
      "vyr-package: " + path("absent.vpkg") + ": cannot read: No such file or directory\n";
  const ToolRun text = run("inspect " + files);
  // One unreadable file makes the exit code 1. Its message goes only to standard error, prefixed
  // with the program name.
  EXPECT_EQ(text.code, 1);
  EXPECT_EQ(text.err, absent);
  const std::string one = run("inspect " + path("example.vpkg")).out;
  // Standard output holds the two summaries separated by one blank line, each identical to a
  // single-file run.
  EXPECT_EQ(text.out, one + "\n" + one);

  const ToolRun as_json = run("inspect --json " + files);
  EXPECT_EQ(as_json.code, 1);
  EXPECT_EQ(as_json.err, absent);
  std::istringstream stream(as_json.out);
  std::vector<json> documents;
  // Reads a stream of JSON documents. Leading whitespace is skipped, the loop stops at end of
  // input, and each >> parses one complete document.
  for (json document; stream >> std::ws && !stream.eof() && stream >> document;)
    documents.push_back(document);
  ASSERT_EQ(documents.size(), 2u) << as_json.out;
  EXPECT_EQ(documents[0], documents[1]);
  EXPECT_EQ(documents[0]["path"], path("example.vpkg"));
}

// validate --json: one object per file and line, for scripts, whatever is wrong with each file.
TEST_F(Tool, ValidateJsonGivesOneObjectPerFile) {
  // Appends 8 bytes of text after a valid package. The file still validates, and the JSON verdict
  // reports trailing_bytes 8.
  write("appended.vpkg", slurp(path("example.vpkg")) + "junk-and");
  write("noise.vpkg", "not a package at all");
  // A profile report, so that validate meets a file of the wrong kind.
  ASSERT_EQ(run("profile " + path("example.vpkg") + " " + example("run-output.bin") +
                " --clock-hz 1 -o " + path("verdict.report"))
                .code,
            0);
  // Two bindings whose names become equal once written, which no reader accepts.
  write("twins.json", R"({"tiles": [{"physical_tile": 0, "segments": [{"address": "0x4c000",
      "memory_size": 8, "data": "01020304"}]}], "inputs": [{"name": "aaaa"}, {"name": "bbbb"}]})");
  // from-json accepts the two distinct names. The duplicate is created afterwards by editing the
  // binary.
  ASSERT_EQ(run("from-json " + path("twins.json") + " -o " + path("twins.vpkg")).code, 0);
  std::string twins = slurp(path("twins.vpkg"));
  // The copy is taken before the rename below, since afterwards "bbbb" no longer occurs and find
  // would return npos.
  std::string unreadable = twins;
  // Replaces the third byte of the second name with 0xff, which is not valid UTF-8. The expected
  // message therefore names inputs[1] and index 2.
  unreadable[unreadable.find("bbbb") + 2] = '\xff';
  write("unreadable.vpkg", unreadable);
  // The replacement has the same length, so no offset or size in the encoded message changes. Only
  // the name becomes a duplicate.
  twins.replace(twins.find("bbbb"), 4, "aaaa");
  write("twins.vpkg", twins);

  const struct {
    std::string file;
    json error;  // null when the file is a valid package
    // Bytes after the message for files that parse as packages. It is null for files that never
    // got that far.
    json trailing_bytes;
  } cases[] = {
      {"example.vpkg", nullptr, 0},
      {"appended.vpkg", nullptr, 8},
      {"noise.vpkg", {{"kind", "Capnp"}}, nullptr},
      {"absent.vpkg",
       {{"kind", "Io"}, {"message", "cannot read: No such file or directory"}},
       nullptr},
      {"verdict.report",
       {{"kind", "ProfileReport"}, {"message", "is a profile report, not an application package"}},
       nullptr},
      {"twins.vpkg",
       {{"kind", "Invalid"}, {"message", "empty or duplicate binding aaaa"}},
       nullptr},
      {"unreadable.vpkg",
       {{"kind", "Utf8"},
        {"message", "inputs[1].name: invalid utf-8 sequence of 1 bytes from index 2"}},
       nullptr},
  };
  std::string files;
  for (const auto& c : cases) files += " " + path(c.file);
  // All seven files go to one invocation. The exit code is 1 because at least one fails. Nothing
  // goes to standard error, because with --json every verdict, including read failures, is a line
  // on standard output.
  const ToolRun verdicts = run("validate --json" + files);
  EXPECT_EQ(verdicts.code, 1);
  EXPECT_EQ(verdicts.err, "");
  std::istringstream lines(verdicts.out);
  // Verdicts come in the order the files were given, one JSON object per line.
  for (const auto& c : cases) {
    std::string line;
    ASSERT_TRUE(std::getline(lines, line)) << c.file;
    const json verdict = json::parse(line);
    EXPECT_EQ(verdict["path"], path(c.file));
    // ok is true exactly when the case expects no error, and then error must be null.
    EXPECT_EQ(verdict["ok"], c.error.is_null()) << c.file;
    EXPECT_EQ(verdict["trailing_bytes"], c.trailing_bytes) << c.file;
    EXPECT_EQ(verdict["error"].is_null(), c.error.is_null()) << c.file;
    for (const auto& [key, value] : c.error.items())
      EXPECT_EQ(verdict["error"][key], value) << c.file << " " << key;
  }
  // A stream has no size: what follows its message is counted all the same.
  const ToolRun piped = run("validate -", "", "cat " + path("appended.vpkg") + " | ");
  EXPECT_EQ(piped.code, 0);
  // A good package with extra bytes exits 0, but warns on standard error. A stream has no size
  // known in advance, yet the 8 appended bytes are still counted.
  EXPECT_EQ(piped.err, "vyr-package: warning: -: 8 bytes after the package message\n");
  // Checks that the earlier --json output had no line beyond the seven verdicts.
  EXPECT_FALSE(lines >> std::ws && !lines.eof()) << "one line per file";
  // A single valid file with --json exits 0.
  EXPECT_EQ(run("validate --json " + path("example.vpkg")).code, 0);
}

TEST_F(Tool, TileImageAndOutputExtraction) {
  // The tile image is the tile's loadable memory from its load base, here 24576 bytes. The size of
  // the written file must match the size printed.
  const ToolRun image =
      run("tile-image " + path("example.vpkg") + " --tile 2 -o " + path("tile2.bin"));
  ASSERT_EQ(image.code, 0) << image.err;
  EXPECT_NE(image.out.find("tile 2: load base 0x4c000, 24576 bytes"), std::string::npos);
  EXPECT_EQ(fs::file_size(path("tile2.bin")), 24576u);
  // An unknown tile fails, and the test shows that no output file is left behind.
  EXPECT_EQ(run("tile-image " + path("example.vpkg") + " --tile 9 -o " + path("tile9.bin")).err,
            "vyr-package: " + path("example.vpkg") + ": unknown tile 9\n");
  EXPECT_FALSE(fs::exists(path("tile9.bin")));

  // logits is f32 [10], so 40 bytes. It starts at offset 0 of the run output, which is why the
  // expected bytes are the first 40 of that file.
  const ToolRun logits = run("output " + path("example.vpkg") + " " + example("run-output.bin") +
                             " --name logits -o " + path("logits.bin"));
  ASSERT_EQ(logits.code, 0) << logits.err;
  EXPECT_EQ(slurp(path("logits.bin")), slurp(example("run-output.bin")).substr(0, 40));

  // A run output of 100 zeros is too short for profile.cycles. That binding starts at offset 40
  // and spans 88 bytes, so its last byte is 40 + 88 - 1 = 127.
  write("short-run.bin", std::string(100, '\0'));
  const ToolRun cycles = run("output " + path("example.vpkg") + " " + path("short-run.bin") +
                             " --name profile.cycles -o " + path("cycles.bin"));
  EXPECT_EQ(cycles.code, 1);
  const std::string short_run = "vyr-package: " + path("short-run.bin") +
                                ": runtime output holds 100 bytes, but output profile.cycles "
                                "occupies bytes 40 to 127\n";
  EXPECT_EQ(cycles.err, short_run);
  // profile reads the same binding, so the same short file fails there too, with its own message.
  EXPECT_EQ(run("profile " + path("example.vpkg") + " " + path("short-run.bin") +
                " --clock-hz 1 -o " + path("short.report"))
                .err,
            "vyr-package: " + path("short-run.bin") + ": profile binding exceeds runtime output\n");
  // "image" names an input binding. output looks only among output bindings, and the error blames
  // the package, not the run output.
  EXPECT_EQ(run("output " + path("example.vpkg") + " " + path("short-run.bin") +
                " --name image -o " + path("x"))
                .err,
            "vyr-package: " + path("example.vpkg") + ": application has no image output binding\n");
}

// Whole file as a byte vector, for comparison with the library's images.
std::vector<std::uint8_t> bytes_of(const std::string& file) {
  const std::string text = slurp(file);
  return {text.begin(), text.end()};
}

// tile-image --all writes what --tile writes for each tile, and an index that says where each
// image loads; --pad-to-window places the image in the whole tile window.
TEST_F(Tool, EveryTileImageWithAnIndex) {
  // The library reads the package directly, to give the expected geometry and image of each tile.
  const Application app = *Application::read(bytes_of(path("example.vpkg")));
  // The same checks run without and with --pad-to-window, into separate directories.
  for (const bool padded : {false, true}) {
    const std::string pad = padded ? " --pad-to-window" : "";
    const std::string dir = path(padded ? "padded-images" : "images");
    const ToolRun all = run("tile-image " + path("example.vpkg") + " --all" + pad + " -o " + dir);
    ASSERT_EQ(all.code, 0) << all.err;
    EXPECT_NE(all.out.find("index of 4 images written to " + dir + "/index.json"),
              std::string::npos)
        << all.out;
    const json index = json::parse(slurp(dir + "/index.json"));
    EXPECT_EQ(index["padded_to_window"], padded);
    // The index has one entry per tile, in the order the package lists its tiles. Entry i is
    // compared with app.tiles[i].
    ASSERT_EQ(index["images"].size(), app.tiles.size());
    for (std::size_t i = 0; i < app.tiles.size(); ++i) {
      const std::uint32_t tile = app.tiles[i].physical_tile;
      const json& entry = index["images"][i];
      const std::string file = "tile-" + std::to_string(tile) + ".bin";
      EXPECT_EQ(entry["physical_tile"], tile);
      EXPECT_EQ(entry["file"], file);
      const TileGeometry geometry = *app.tile_geometry(tile);
      const auto image = *app.tile_image(tile);
      const auto written = bytes_of(dir + "/" + file);
      // Writing the same tile alone with --tile must give exactly the bytes that --all wrote for
      // it.
      ASSERT_EQ(run("tile-image " + path("example.vpkg") + " --tile " + std::to_string(tile) + pad +
                    " -o " + path("one.bin"))
                    .code,
                0);
      EXPECT_TRUE(bytes_of(path("one.bin")) == written) << file;
      if (!padded) {
        // Without padding, the index gives the tile's own load base and image size, and the file
        // holds the library's image unchanged.
        EXPECT_EQ(entry["load_base"], geometry.load_base);
        EXPECT_EQ(entry["size"], geometry.image_size);
        EXPECT_TRUE(written == image) << file;
        continue;
      }
      // With padding, every entry covers the whole window: base 0x4c000, size 0x9c000, ending at
      // 0xe8000.
      EXPECT_EQ(entry["load_base"], 0x4c000);
      EXPECT_EQ(entry["size"], 0x9c000);
      ASSERT_EQ(written.size(), 0x9c000u);
      std::vector<std::uint8_t> expected(0x9c000);
      // The image lands at its load base minus the window base, and every other byte is zero. A
      // tile loading at 0x4c000 starts at offset 0.
      std::copy(image.begin(), image.end(), expected.begin() + (geometry.load_base - 0x4c000));
      EXPECT_TRUE(written == expected) << file;
    }
  }
  const ToolRun padded_one = run("tile-image " + path("example.vpkg") +
                                 " --tile 1 --pad-to-window -o " + path("padded.bin"));
  // 638976 is 0x9c000 in decimal, the padded size printed for one tile.
  EXPECT_EQ(padded_one.out,
            "tile 1: load base 0x4c000, 638976 bytes written to " + path("padded.bin") + "\n");
}

// Inputs and outputs at the edges of what a file system or a device allows: a name of 255 bytes,
// a symbolic link planted in the directory --all writes, an endless device as a package.
TEST_F(Tool, NamesLinksAndDevicesAtTheirLimits) {
  const std::string package = path("example.vpkg");
  // 255 bytes is the usual longest file name on Linux file systems. The name must work as an
  // output path, not only as an input.
  const std::string longest = path(std::string(255, 'n'));
  const ToolRun long_name = run("tile-image " + package + " --tile 0 -o " + longest);
  EXPECT_EQ(long_name.code, 0) << long_name.err;
  EXPECT_EQ(fs::file_size(longest), 24576u);

  // A run that stops half-way leaves no index, not the index of an earlier run.
  const std::string dir = path("planted");
  // A first complete run leaves an index.json. This shows that the later failing run removes it
  // rather than keeping it.
  ASSERT_EQ(run("tile-image " + package + " --all -o " + dir).code, 0);
  ASSERT_TRUE(fs::exists(dir + "/index.json"));
  write("victim.bin", "not yours");
  fs::remove(dir + "/tile-1.bin");
  // Replaces one image with a symbolic link to another file. The rerun must refuse to write
  // through the link.
  fs::create_symlink(path("victim.bin"), dir + "/tile-1.bin");
  const ToolRun planted = run("tile-image " + package + " --all -o " + dir);
  EXPECT_EQ(planted.code, 1);
  EXPECT_EQ(planted.err,
            "vyr-package: " + dir +
                "/tile-1.bin: is a symbolic link; only regular files are written here\n");
  EXPECT_EQ(slurp(path("victim.bin")), "not yours");
  // After the refused run no index remains, so a reader cannot mistake the old run's index for a
  // complete new one.
  EXPECT_FALSE(fs::exists(dir + "/index.json"));

  // From a device, exactly one message is read: the zeros frame an empty one, which is no package.
  const ToolRun endless = run("validate /dev/zero");
  EXPECT_EQ(endless.code, 1);
  // Only the path prefix is checked. The reason after it comes from the message layer.
  EXPECT_NE(endless.out.find("/dev/zero: "), std::string::npos) << endless.out;
}

// A tile without segments has no image: --all skips it and says so, where --tile fails.
TEST_F(Tool, EveryTileImageSkipsTilesWithoutSegments) {
  // Tile 7 has no segments. Tile 3 has one segment of 8 memory bytes but only 4 data bytes, so its
  // image is 8 bytes, with the rest filled.
  write("sparse.json", R"({"tiles": [{"physical_tile": 7}, {"physical_tile": 3, "segments":
      [{"address": "0x4c010", "memory_size": 8, "data": "01020304"}]}]})");
  ASSERT_EQ(run("from-json " + path("sparse.json") + " -o " + path("sparse-tiles.vpkg")).code, 0);
  const std::string dir = path("sparse-images");
  const ToolRun all = run("tile-image " + path("sparse-tiles.vpkg") + " --all -o " + dir);
  ASSERT_EQ(all.code, 0) << all.err;
  // Tiles are reported in tile number order, 3 before 7, though the JSON lists 7 first. Only the
  // tile with an image counts toward the index.
  EXPECT_EQ(all.out, "tile 3: load base 0x4c010, 8 bytes written to " + dir +
                         "/tile-3.bin\ntile 7: no loadable segments, no image\nindex of 1 "
                         "images written to " +
                         dir + "/index.json\n");
  // load_base 311312 is 0x4c010 in decimal, because JSON addresses are numbers.
  EXPECT_EQ(json::parse(slurp(dir + "/index.json")),
            json::parse(R"({"padded_to_window": false, "images": [{"physical_tile": 3,
                "file": "tile-3.bin", "load_base": 311312, "size": 8}]})"));
  EXPECT_FALSE(fs::exists(dir + "/tile-7.bin"));
  EXPECT_EQ(run("tile-image " + path("sparse-tiles.vpkg") + " --tile 7 -o " + path("t7.bin")).err,
            "vyr-package: " + path("sparse-tiles.vpkg") + ": tile has no loadable segments\n");
}

TEST_F(Tool, TileImageOptionsThatCannotWork) {
  write("plain-file", "keep");
  const std::string package = "tile-image " + path("example.vpkg");
  // Each case gives the arguments, the expected exit code (2 for a usage error, 1 for a failure
  // found while running) and the first line of standard error.
  const struct {
    std::string args;
    int code;
    std::string first_line;
  } cases[] = {
      {package + " --all --tile 0 -o " + path("d"), 2, "vyr-package: --tile excludes --all"},
      {package + " -o " + path("d"), 2, "vyr-package: --tile or --all is required"},
      {package + " --all -o -", 2, "vyr-package: --output: --all writes files into a directory"},
      {package + " --all -o " + path("plain-file"), 1,
       "vyr-package: " + path("plain-file") + ": cannot write: Not a directory"},
  };
  for (const auto& c : cases) {
    const ToolRun refused = run(c.args);
    EXPECT_EQ(refused.code, c.code) << c.args;
    // Only the first line of standard error is compared, since usage errors may add a hint line
    // after it.
    EXPECT_EQ(refused.err.substr(0, refused.err.find('\n')), c.first_line) << c.args;
    EXPECT_EQ(refused.out, "") << c.args;
  }
  // No case may create "d" or change the existing plain file, whether the refusal happens while
  // parsing options or while opening the output.
  EXPECT_FALSE(fs::exists(path("d")));
  EXPECT_EQ(slurp(path("plain-file")), "keep");
}

TEST_F(Tool, ProfileAndReports) {
  // One sample per profiling step: 18 samples over 4 tiles, at the given clock.
  const ToolRun made = run("profile " + path("example.vpkg") + " " + example("run-output.bin") +
                           " --clock-hz 1500000000 -o " + path("example.report"));
  ASSERT_EQ(made.code, 0) << made.err;
  EXPECT_EQ(made.out,
            "wrote " + path("example.report") + ": 4 tiles, 18 samples at 1500000000 Hz\n");

  const ToolRun table = run("report " + path("example.report"));
  ASSERT_EQ(table.code, 0) << table.err;
  // At 1.5 GHz, 9965 cycles take 9965 / 1500 = 6.643 microseconds, which is the figure printed for
  // tile 0.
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
  // The trace format has "X" events for complete slices and "M" metadata events. One thread_name
  // metadata event per tile gives 4.
  const json events = json::parse(trace.out)["traceEvents"];
  std::size_t complete = 0, threads = 0;
  for (const json& event : events) {
    if (event["ph"] == "X") {
      ++complete;
      // Durations are in microseconds. Every sample here is a few microseconds long, so a value of
      // 10 or more would point to a counter that wrapped.
      EXPECT_GE(event["dur"].get<double>(), 0.0);
      EXPECT_LT(event["dur"].get<double>(), 10.0)
          << "a wrapped counter must not yield a huge duration";
      EXPECT_TRUE(event["args"].contains("operation") && event["args"].contains("kernel") &&
                  event["args"].contains("kind"));
    }
    if (event["ph"] == "M" && event["name"] == "thread_name") ++threads;
  }
  // One complete event per sample, 18 in all.
  EXPECT_EQ(complete, 18u);
  EXPECT_EQ(threads, 4u);
}

TEST_F(Tool, BrokenJsonIsReportedWithItsLocation) {
  write("syntax.json", "{\n  \"tiles\": [\n    {\"physical_tile\": 0,}\n  ]\n}\n");
  const ToolRun syntax = run("from-json " + path("syntax.json") + " -o " + path("out.vpkg"));
  EXPECT_EQ(syntax.code, 1);
  EXPECT_NE(syntax.err.find(path("syntax.json") + ":3:25: syntax error"), std::string::npos)
      << syntax.err;

  // A misspelt key is an error, not ignored, and the message gives its path inside the document.
  write("unknown.json", R"({"tiles": [{"physical_tile": 0, "segments": [{"adress": 1}]}]})");
  EXPECT_EQ(
      run("from-json " + path("unknown.json") + " -o " + path("out.vpkg")).err,
      "vyr-package: " + path("unknown.json") + ": tiles[0].segments[0].adress: unknown field\n");

  // 4294967296 is 2^32, one more than the largest unsigned 32-bit value.
  write("range.json", R"({"tiles": [{"physical_tile": 4294967296}]})");
  EXPECT_NE(run("from-json " + path("range.json") + " -o " + path("out.vpkg"))
                .err.find("tiles[0].physical_tile: expected an unsigned 32-bit number"),
            std::string::npos);

  // A broken rule: the library's message as it is, then where the document breaks it.
  write("overlap.json", R"({"tiles": [{"physical_tile": 0, "segments": [
      {"address": "0x4c000", "memory_size": 16}, {"address": "0x4c008", "memory_size": 8}]}]})");
  EXPECT_EQ(run("from-json " + path("overlap.json") + " -o " + path("out.vpkg")).err,
            "vyr-package: " + path("overlap.json") +
                ": overlapping segments on tile 0: 0x4c000..0x4c010 and 0x4c008..0x4c010 at "
                "tiles[0].segments[1]\n");
}

TEST_F(Tool, RefusedWritesLeaveExistingFilesAlone) {
  write("keep.vpkg", "precious");
  write("empty.json", "{}");
  // An empty document has no tiles, so from-json fails before writing. The existing output file
  // must keep its old contents.
  const ToolRun refused = run("from-json " + path("empty.json") + " -o " + path("keep.vpkg"));
  EXPECT_EQ(refused.code, 1);
  EXPECT_EQ(refused.err, "vyr-package: " + path("empty.json") + ": application has no tiles\n");
  EXPECT_EQ(slurp(path("keep.vpkg")), "precious");
}

TEST_F(Tool, UsageErrorsExitWithTwo) {
  // Exit code 2 is kept for command-line misuse: no subcommand, an unknown one, a missing required
  // option, a bad option value, or an unknown log level.
  EXPECT_EQ(run("").code, 2);
  EXPECT_EQ(run("frobnicate").code, 2);
  EXPECT_EQ(run("tile-image " + path("example.vpkg") + " -o x").code, 2);
  EXPECT_EQ(run("report --format pdf x").code, 2);
  EXPECT_EQ(run("profile a b --clock-hz 0 -o c").code, 2);
  EXPECT_EQ(run("--log-level loud validate x").code, 2);
  // --help is not an error. It exits 0 and prints to standard output.
  const ToolRun help = run("report --help");
  EXPECT_EQ(help.code, 0);
  EXPECT_NE(help.out.find("--format"), std::string::npos);
  // This grouping is refused as usage, because --by is checked with --format summary.
  EXPECT_EQ(run("report --format summary --by kernel,size x").code, 2);
}

TEST_F(Tool, HelpShowsEveryDefault) {
  // Each help text must show the listed defaults, in the exact form given, such as "=table" or
  // "(default: 5)".
  const struct {
    const char* command;
    std::vector<std::string> defaults;
  } cases[] = {
      {"report", {"=table", "--by TEXT=kernel", "(default: 5)", "(default: standard output)"}},
      {"compare", {"=kernel\n"}},
  };
  for (const auto& c : cases) {
    const std::string help = run(std::string(c.command) + " --help").out;
    for (const std::string& shown : c.defaults)
      EXPECT_NE(help.find(shown), std::string::npos) << c.command << ": " << shown << "\n" << help;
  }
}

TEST_F(Tool, SummaryGroupsTheWholeRun) {
  // The summary test needs a report at 1.5 GHz. The microsecond column divides cycles by 1500.
  ASSERT_EQ(run("profile " + path("example.vpkg") + " " + example("run-output.bin") +
                " --clock-hz 1500000000 -o " + path("summary.report"))
                .code,
            0);
  const ToolRun by_kernel = run("report --format summary " + path("summary.report"));
  ASSERT_EQ(by_kernel.code, 0) << by_kernel.err;
  // Takes the header and first row, up to the second newline. relu_u8 has 8795 cycles: 8795 /
  // 36072 total gives 24.4%, 8795 / 2 gives 4397.5, and 8795 / 1500 gives 5.863 us.
  EXPECT_EQ(by_kernel.out.substr(0, by_kernel.out.find('\n', by_kernel.out.find('\n') + 1) + 1),
            "kernel       samples  cycles  share  mean cycles     us\n"
            "relu_u8            2    8795  24.4%       4397.5  5.863\n");
  // Steps with no kernel are grouped under their own label: 1002 cycles over 2 samples, a mean of
  // 501.0 and 0.668 us.
  EXPECT_NE(by_kernel.out.find("(no kernel)        2    1002   2.8%        501.0  0.668\n"),
            std::string::npos)
      << by_kernel.out;
  // Several keys make one row per combination, and the header gets one column per key, in the
  // order given.
  const ToolRun by_kind = run("report --format summary --by kind,tile " + path("summary.report"));
  ASSERT_EQ(by_kind.code, 0) << by_kind.err;
  EXPECT_EQ(by_kind.out.substr(0, by_kind.out.find('\n')),
            "kind             tile    samples  cycles  share  mean cycles     us");
  EXPECT_NE(by_kind.out.find("\nCompute          tile 0"), std::string::npos) << by_kind.out;
  const ToolRun twice = run("report --format summary --by kind,kind " + path("summary.report"));
  // Repeating a key exits 1, not 2. It is refused after the command line has been accepted.
  EXPECT_EQ(twice.code, 1);
  EXPECT_EQ(twice.err, "vyr-package: a summary groups by 'kind' only once\n");
}

TEST_F(Tool, LogLevelPrintsTheLibrarysEvents) {
  // A global --log-level prints the library's events on standard error, each with its level and
  // the fields of the event.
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
  // Without --log-level nothing is logged, so standard error stays empty on success.
  EXPECT_EQ(run("tile-image " + path("example.vpkg") + " --tile 0 -o " + path("t0.bin")).err, "");
  // The option is also accepted after the subcommand's arguments.
  const ToolRun after = run("validate " + path("example.vpkg") + " --log-level info");
  EXPECT_NE(after.err.find("INFO vyr_package: reading application package"), std::string::npos);
  EXPECT_EQ(run("--version").out, "vyr-package 0.1.0\n");
}

// What -o does to each kind of file that may already be at the path.
TEST_F(Tool, OutputFilesAreReplacedOrWrittenNeverDestroyed) {
  const std::string logits = slurp(example("run-output.bin")).substr(0, 40);
  // Extracts the logits into a given target. Each block below puts a different kind of file at
  // that target.
  const auto extract = [&](const std::string& target) {
    return run("output " + path("example.vpkg") + " " + example("run-output.bin") +
               " --name logits -o " + target);
  };
  // Only the permission bits are compared. File type bits are masked out.
  const auto mode_of = [](const std::string& file) {
    return fs::status(file).permissions() & fs::perms::mask;
  };

  write("owned.bin", "old");
  fs::permissions(path("owned.bin"),
                  fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
  // Only root can change a file's owner, so the ownership part of the test runs only as root.
  const bool root = ::geteuid() == 0;
  if (root) {
    ASSERT_EQ(::chown(path("owned.bin").c_str(), 65534, 65534), 0);
  }
  // The file is rewritten with the new bytes, but keeps the permissions it had before.
  ASSERT_EQ(extract(path("owned.bin")).code, 0);
  EXPECT_EQ(slurp(path("owned.bin")), logits);
  EXPECT_EQ(mode_of(path("owned.bin")),
            fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
  struct stat owned {};
  ASSERT_EQ(::stat(path("owned.bin").c_str(), &owned), 0);
  if (root) {
    EXPECT_EQ(owned.st_uid, 65534u);  // the owner is kept where permitted
  }

  write("read-only.bin", "old");
  fs::permissions(path("read-only.bin"), fs::perms::owner_read | fs::perms::group_read);
  // A file without write permission for its owner is still replaced, and its read-only mode is
  // kept.
  ASSERT_EQ(extract(path("read-only.bin")).code, 0);
  EXPECT_EQ(slurp(path("read-only.bin")), logits);
  EXPECT_EQ(mode_of(path("read-only.bin")), fs::perms::owner_read | fs::perms::group_read);

  write("linked.bin", "old");
  // The link target is relative, so it resolves to linked.bin in the same directory. Writing
  // through the link changes that file and leaves the link a link.
  fs::create_symlink("linked.bin", path("symlink.bin"));
  ASSERT_EQ(extract(path("symlink.bin")).code, 0);
  EXPECT_TRUE(fs::is_symlink(path("symlink.bin")));
  EXPECT_EQ(slurp(path("linked.bin")), logits);

  // A file with another name is never rewritten in place, where a reader that mapped it under
  // that name would see it shrink: refused, or with --replace-linked replaced under this name only.
  write("first-name.bin", "old");
  // The second name shares the file's inode. Writing to it would change what the first name shows,
  // so the tool refuses and the first name keeps "old".
  fs::create_hard_link(path("first-name.bin"), path("second-name.bin"));
  const ToolRun linked = extract(path("second-name.bin"));
  EXPECT_EQ(linked.code, 1);
  EXPECT_EQ(linked.err, "vyr-package: " + path("second-name.bin") +
                            ": has 1 other name(s) (hard links), which would see it change; write "
                            "to another file, or give --replace-linked to replace this name alone "
                            "(the other names keep the old file)\n");
  EXPECT_EQ(slurp(path("first-name.bin")), "old");
  const ToolRun replaced =
      run("--replace-linked output " + path("example.vpkg") + " " + example("run-output.bin") +
          " --name logits -o " + path("second-name.bin"));
  ASSERT_EQ(replaced.code, 0) << replaced.err;
  // With --replace-linked, the second name gets a new file, so the two names no longer refer to
  // the same file, and the first still reads "old".
  EXPECT_FALSE(fs::equivalent(path("first-name.bin"), path("second-name.bin")));
  EXPECT_EQ(slurp(path("first-name.bin")), "old");
  EXPECT_EQ(slurp(path("second-name.bin")), logits);

  // A FIFO (and a device, through the same path) is written as a stream, never replaced.
  ASSERT_EQ(::mkfifo(path("fifo").c_str(), 0600), 0);
  // The prefix ends in "& ", so a reader is started in the background before the tool runs.
  // Opening a FIFO for writing waits until a reader has it open. timeout stops the reader after 10
  // seconds if nothing arrives.
  const ToolRun streamed =
      run("output " + path("example.vpkg") + " " + example("run-output.bin") +
              " --name logits -o " + path("fifo"),
          "", "timeout 10 cat " + path("fifo") + " >" + path("from-fifo") + " & ");
  ASSERT_EQ(streamed.code, 0) << streamed.err;
  // The tool can exit before the background cat has copied everything, so the test waits until the
  // copy is non-empty, for at most 10 seconds.
  ASSERT_EQ(std::system(
                ("timeout 10 sh -c 'while [ ! -s " + path("from-fifo") + " ]; do sleep 0.01; done'")
                    .c_str()),
            0);
  EXPECT_EQ(slurp(path("from-fifo")), logits);
  // The FIFO itself is still a FIFO. It was written to, not replaced by a regular file.
  EXPECT_TRUE(fs::is_fifo(path("fifo")));

  // A descriptor the caller opened is written as it is, never replaced: appended to, or piped.
  write("run.log", "earlier line\n");
  // These runs bypass run(), so the shell redirections point the named descriptor at run.log
  // opened for appending.
  const std::string extract_to = std::string(VYR_TOOL_PATH) + " output " + path("example.vpkg") +
                                 " " + example("run-output.bin") + " --name logits -o ";
  // Each of the three ways of naming an open descriptor appends one copy of the 40 bytes. That
  // gives three copies after the earlier line.
  for (const char* named : {"/dev/stdout >>", "/proc/self/fd/1 >>", "/dev/fd/3 3>>"})
    ASSERT_EQ(std::system((extract_to + named + path("run.log") + " 2>/dev/null").c_str()), 0);
  EXPECT_EQ(slurp(path("run.log")), "earlier line\n" + logits + logits + logits);
  EXPECT_TRUE(fs::is_regular_file(path("run.log")));
  // /dev/stdout here is a pipe, which is written as a stream.
  ASSERT_EQ(std::system((extract_to + "/dev/stdout | cat >" + path("piped.bin")).c_str()), 0);
  EXPECT_EQ(slurp(path("piped.bin")), logits);
  // Bash process substitution hands the tool a /dev/fd path to a pipe. wait $! lets the
  // substituted cat finish before the file is read.
  ASSERT_EQ(
      std::system(
          ("bash -c '" + extract_to + ">(cat >" + path("substituted.bin") + "); wait $!'").c_str()),
      0);
  EXPECT_EQ(slurp(path("substituted.bin")), logits);
  // Descriptor 9 is not open in the tool's process, so opening /dev/fd/9 fails with the system's
  // "Bad file descriptor".
  const ToolRun closed = extract("/dev/fd/9");
  EXPECT_EQ(closed.code, 1);
  EXPECT_EQ(closed.err, "vyr-package: /dev/fd/9: cannot write: Bad file descriptor\n");

  // Every write to /dev/full fails with no space left. The failure must be reported, and the
  // device must stay a character device afterwards.
  const ToolRun full = extract("/dev/full");
  EXPECT_EQ(full.code, 1);
  EXPECT_EQ(full.err, "vyr-package: /dev/full: cannot write: No space left on device\n");
  EXPECT_TRUE(fs::is_character_file("/dev/full"));

  fs::create_directory(path("folder"));
  // A directory as the output path fails and is left in place.
  const ToolRun folder = extract(path("folder"));
  EXPECT_EQ(folder.code, 1);
  EXPECT_EQ(folder.err, "vyr-package: " + path("folder") + ": cannot write: Is a directory\n");
  EXPECT_TRUE(fs::is_directory(path("folder")));
}

TEST_F(Tool, LostStandardOutputIsAFailure) {
  ASSERT_EQ(run("profile " + path("example.vpkg") + " " + example("run-output.bin") +
                " --clock-hz 1500000000 -o " + path("full.report"))
                .code,
            0);
  // Each command writes its result to standard output. With that output on /dev/full, each must
  // exit 1 with one fixed message rather than report success.
  for (const std::string& args :
       {"validate " + path("example.vpkg"), "inspect " + path("example.vpkg"),
        "inspect --json " + path("example.vpkg"), "to-json " + path("example.vpkg"),
        "report " + path("full.report"), "report --format trace " + path("full.report"),
        "tile-image " + path("example.vpkg") + " --tile 0 -o " + path("t.bin")}) {
    // The second argument sends the tool's standard output to /dev/full, not to the capture file.
    const ToolRun lost = run(args, "/dev/full");
    EXPECT_EQ(lost.code, 1) << args;
    EXPECT_EQ(lost.err, "vyr-package: cannot write to standard output\n") << args;
  }
}

TEST_F(Tool, PackagesAndReportsAreNotMistakenForEachOther) {
  ASSERT_EQ(run("profile " + path("example.vpkg") + " " + example("run-output.bin") +
                " --clock-hz 1500000000 -o " + path("kind.report"))
                .code,
            0);
  // A report given where a package is expected, and the reverse, is named as the other kind.
  // Nothing goes to standard output for report.
  const ToolRun package_as_report = run("report " + path("example.vpkg"));
  EXPECT_EQ(package_as_report.code, 1);
  EXPECT_EQ(package_as_report.out, "");
  EXPECT_EQ(package_as_report.err, "vyr-package: " + path("example.vpkg") +
                                       ": is an application package, not a profile "
                                       "report\n");
  const ToolRun validated = run("validate " + path("kind.report"));
  EXPECT_EQ(validated.code, 1);
  // validate puts the verdict on standard output, while inspect puts the same text on standard
  // error.
  EXPECT_EQ(validated.out,
            path("kind.report") + ": is a profile report, not an application package\n");
  const ToolRun inspected = run("inspect " + path("kind.report"));
  EXPECT_EQ(inspected.code, 1);
  EXPECT_EQ(inspected.err, "vyr-package: " + path("kind.report") +
                               ": is a profile report, not an application package\n");
}

TEST_F(Tool, NumericOptionsRefuseSignsOverflowAndJunk) {
  const std::string profile =
      "profile " + path("example.vpkg") + " " + example("run-output.bin") + " -o " + path("n.r");
  const std::string clock_range = "--clock-hz: expects a whole number of at least 1";
  const std::string tile_range = "--tile: expects a whole number from 0 to 4294967295";
  const std::string top_range = "--top: expects a whole number of at least 0";
  const std::string compare = "compare " + path("a.report") + " " + path("b.report");
  const std::string threshold =
      "--threshold: expects a non-negative decimal number such as 5 or 2.5";
  // Each case must exit 2, with the first line of standard error naming the option, its allowed
  // range and the text given.
  const struct {
    std::string args, message;
  } cases[] = {
      {profile + " --clock-hz -1", clock_range + ", not '-1'"},
      {profile + " --clock-hz 18446744073709551616", clock_range + ", not '18446744073709551616'"},
      {profile + " --clock-hz 1500x", clock_range + ", not '1500x'"},
      {profile + " --clock-hz +1", clock_range + ", not '+1'"},
      {profile + " --clock-hz 0", clock_range + ", not '0'"},
      {"tile-image " + path("example.vpkg") + " --tile 4294967296 -o x",
       tile_range + ", not '4294967296'"},
      {"tile-image " + path("example.vpkg") + " --tile 0x1 -o x", tile_range + ", not '0x1'"},
      {"report x --top -1", top_range + ", not '-1'"},
      // A percentage that compares false with everything would switch a CI gate off.
      {compare + " --threshold nan", threshold + ", not 'nan'"},
      {compare + " --threshold inf", threshold + ", not 'inf'"},
      {compare + " --threshold -5", threshold + ", not '-5'"},
      {compare + " --threshold 0x19", threshold + ", not '0x19'"},
      {compare + " --threshold 2.5e1", threshold + ", not '2.5e1'"},
      {compare + " --threshold 5.", threshold + ", not '5.'"},
      {compare + " --threshold 1" + std::string(400, '0'),
       threshold + ", not '1" + std::string(400, '0') + "'"},
  };
  for (const auto& c : cases) {
    const ToolRun refused = run(c.args);
    EXPECT_EQ(refused.code, 2) << c.args;
    EXPECT_EQ(refused.err.substr(0, refused.err.find('\n')), "vyr-package: " + c.message) << c.args;
  }
}

TEST_F(Tool, MessagesNameTheProblem) {
  // Unknown and missing subcommands name the problem on one line, then add a line pointing to
  // --help.
  EXPECT_EQ(run("bogus").err,
            "vyr-package: unknown subcommand 'bogus'\nRun with --help for more information.\n");
  EXPECT_EQ(run("").err,
            "vyr-package: a subcommand is required\nRun with --help for more information.\n");
  // A corrupt pointer is described by the message layer's reason, not its source expression.
  std::string bytes = slurp(path("example.vpkg"));
  // Inverts every bit of one byte of the encoded message, so the parser finds a broken pointer
  // rather than a missing file.
  bytes[9] = static_cast<char>(bytes[9] ^ 0xff);
  write("corrupt.vpkg", bytes);
  const ToolRun corrupt = run("validate " + path("corrupt.vpkg"));
  EXPECT_EQ(corrupt.code, 1);
  EXPECT_EQ(corrupt.out, path("corrupt.vpkg") +
                             ": malformed message: message contained out-of-bounds struct "
                             "pointer\n");
}

TEST_F(Tool, BytesAfterThePackageAreReported) {
  // The package written twice: the first copy is the message, and the second is all trailing
  // bytes.
  write("twice.vpkg", slurp(path("example.vpkg")) + slurp(path("example.vpkg")));
  const ToolRun twice = run("validate " + path("twice.vpkg"));
  EXPECT_EQ(twice.code, 0);
  EXPECT_EQ(twice.out, path("twice.vpkg") + ": ok\n");
  // The count of trailing bytes equals the size of one package, and the verdict is still ok, with
  // exit 0.
  EXPECT_EQ(twice.err, "vyr-package: warning: " + path("twice.vpkg") + ": " +
                           std::to_string(fs::file_size(path("example.vpkg"))) +
                           " bytes after the package message\n");
}

// Only the bytes a command needs are read: a file with a huge sparse tail works within a data
// limit far below its size.
TEST_F(Tool, LargeTailsAreNotReadIntoMemory) {
  // Under AddressSanitizer the shadow memory alone exceeds the data limit, so the test would fail
  // for reasons unrelated to the tool.
  if (address_sanitized())
    GTEST_SKIP() << "the sanitizers' shadow memory does not fit a data limit";
  // 4 << 30 bytes is 4 GiB. resize_file extends the copies with zeros, which take no disk blocks
  // on file systems that support holes.
  const std::uintmax_t tail = std::uintmax_t{4} << 30;
  fs::copy_file(example("run-output.bin"), path("sparse-run.bin"));
  fs::resize_file(path("sparse-run.bin"), tail);
  fs::copy_file(path("example.vpkg"), path("sparse.vpkg"));
  fs::resize_file(path("sparse.vpkg"), tail);
  // ulimit -d counts in kilobytes, so 262144 allows 256 MiB of data segment, a sixteenth of each
  // file's size.
  const std::string limited = "ulimit -d 262144; ";
  const ToolRun logits = run("output " + path("example.vpkg") + " " + path("sparse-run.bin") +
                                 " --name logits -o " + path("sparse-logits.bin"),
                             "", limited);
  EXPECT_EQ(logits.code, 0) << logits.err;
  // The logits sit in the first 40 bytes, so extraction reads only the start of the 4 GiB file.
  EXPECT_EQ(slurp(path("sparse-logits.bin")), slurp(example("run-output.bin")).substr(0, 40));
  const ToolRun profiled = run("profile " + path("example.vpkg") + " " + path("sparse-run.bin") +
                                   " --clock-hz 1500000000 -o " + path("sparse.report"),
                               "", limited);
  EXPECT_EQ(profiled.code, 0) << profiled.err;
  const ToolRun validated = run("validate " + path("sparse.vpkg"), "", limited);
  EXPECT_EQ(validated.code, 0) << validated.err;
  // The huge zero tail is counted as trailing bytes without being read into memory, and validate
  // still exits 0.
  EXPECT_NE(validated.err.find("bytes after the package message"), std::string::npos);
  // Frees the large files, since the suite directory is only removed after the last test.
  fs::remove(path("sparse-run.bin"));
  fs::remove(path("sparse.vpkg"));
}

// Each slice's end is rounded like the next slice's start, so adjacent slices meet exactly.
// Texts from a file reach a terminal escaped: no escape sequence runs, no forged line appears.
TEST_F(Tool, TextsFromFilesCannotControlTheTerminal) {
  json form = json::parse(slurp(example("package.json")));
  // The same text goes into three fields: the compiler version, an output name and a profile
  // step's operation. Each display path is reached by some command below.
  const std::string hostile = "a\x1b[31m\nfake: ok\xc2\x9b\xe2\x80\xae";
  form["compiler_version"] = hostile;
  form["outputs"][0]["name"] = hostile;
  form["profile_tiles"][0]["steps"][0]["operation"] = hostile;
  write("hostile.json", form.dump());
  const ToolRun made = run("from-json " + path("hostile.json") + " -o " + path("hostile.vpkg"));
  ASSERT_EQ(made.code, 0) << made.err;
  const ToolRun profiled = run("profile " + path("hostile.vpkg") + " " + example("run-output.bin") +
                               " --clock-hz 1000 -o " + path("hostile.report"));
  ASSERT_EQ(profiled.code, 0) << profiled.err;
  const std::string escaped = "a\\x1b[31m\\nfake: ok\\xc2\\x9b\\xe2\\x80\\xae";
  // The single quotes pass the escape byte through the shell as part of one argument, so it
  // reaches the tool's error message about an unknown binding.
  const std::string badname = "'x\x1b[31m'";
  // Every command that shows these texts is run once. Standard output and error are both searched,
  // since messages go to either.
  for (const ToolRun& shown :
       {run("inspect " + path("hostile.vpkg")),
        run("report " + path("hostile.report") + " --top 9"),
        run("output " + path("hostile.vpkg") + " " + example("run-output.bin") + " --name " +
            badname + " -o " + path("none.bin")),
        run("validate " + path("hostile.json")),
        run("--log-level trace validate " + path("hostile.vpkg")),
        run("diff " + path("example.vpkg") + " " + path("hostile.vpkg")),
        run("compare " + path("hostile.report") + " " + path("hostile.report") +
            " --by operation")}) {
    const std::string all = shown.out + shown.err;
    EXPECT_EQ(all.find('\x1b'), std::string::npos) << all;
    EXPECT_EQ(all.find("\xc2\x9b"), std::string::npos) << all;
    EXPECT_EQ(all.find("\xe2\x80\xae"), std::string::npos) << all;
    // A forged line would start right after a real newline. Escaping the newline keeps "fake: ok"
    // on the line of the text it came from.
    EXPECT_EQ(all.find("\nfake: ok"), std::string::npos) << all;
  }
  const std::string inspected = run("inspect " + path("hostile.vpkg")).out;
  // In the text output, control bytes appear as backslash escapes and each field keeps its place.
  EXPECT_NE(inspected.find("compiler version: " + escaped + "\n"), std::string::npos) << inspected;
  EXPECT_NE(inspected.find("\"" + escaped + "\""), std::string::npos) << inspected;
  EXPECT_NE(run("report " + path("hostile.report") + " --top 9").out.find(escaped),
            std::string::npos);
  EXPECT_NE(run("output " + path("hostile.vpkg") + " " + example("run-output.bin") + " --name " +
                badname + " -o " + path("none.bin"))
                .err.find("x\\x1b[31m"),
            std::string::npos);
  EXPECT_NE(run("--log-level info validate " + path("hostile.vpkg")).err.find(escaped),
            std::string::npos);
  EXPECT_NE(
      run("compare " + path("hostile.report") + " " + path("hostile.report") + " --by operation")
          .out.find(escaped),
      std::string::npos);
  EXPECT_NE(run("diff " + path("example.vpkg") + " " + path("hostile.vpkg"))
                .out.find("\"a\\u001b[31m\\nfake: ok\\u009b\\u202e\""),
            std::string::npos);
  // The JSON form keeps the text exactly.
  EXPECT_EQ(json::parse(run("to-json " + path("hostile.vpkg")).out)["compiler_version"], hostile);
}

TEST_F(Tool, TraceSlicesDoNotOverlap) {
  // Six samples of one cycle each, back to back, with no step information.
  TileProfile tile{.physical_tile = 0, .samples = {}};
  for (std::uint32_t cycle = 0; cycle < 6; ++cycle)
    tile.samples.push_back(CycleSample{.step = {}, .start_cycle = cycle, .end_cycle = cycle + 1});
  std::vector<std::uint8_t> bytes;
  // The report is written with the library at 1.5 GHz, so one cycle lasts 2/3 ns and the slice
  // edges fall between whole nanoseconds.
  ASSERT_TRUE(succeeds(ProfileReport{.clock_hz = 1500000000, .tiles = {tile}}.write(bytes)));
  write("rounding.report", std::string(bytes.begin(), bytes.end()));
  const ToolRun trace = run("report --format trace " + path("rounding.report"));
  ASSERT_EQ(trace.code, 0) << trace.err;
  std::vector<std::pair<long, long>> slices;  // start and end in nanoseconds
  const json events = json::parse(trace.out)["traceEvents"];
  for (const json& event : events) {
    if (event["ph"] != "X") continue;
    // ts and dur are in microseconds. Multiplying by 1e3 and rounding gives nanoseconds, for
    // example a start at cycle 1 of 0.667 ns becomes 1.
    const double ts = event["ts"], dur = event["dur"];
    slices.emplace_back(std::lround(ts * 1e3), std::lround((ts + dur) * 1e3));
  }
  ASSERT_EQ(slices.size(), 6u);
  // Each slice must end exactly where the next one starts after rounding, with no gap and no
  // overlap.
  for (std::size_t i = 1; i < slices.size(); ++i)
    EXPECT_EQ(slices[i - 1].second, slices[i].first) << "slice " << i;
}

}  // namespace
}  // namespace vyr_test

namespace vyr_test {
namespace {

// A package written from the example's JSON form after `change`, for hand-made pairs.
std::string changed_example(const std::string& name, const std::function<void(json&)>& change) {
  // The example JSON is parsed, passed to change, and then written out under the suite's
  // directory.
  json form = json::parse(slurp(std::string(VYR_EXAMPLES_DIR) + "/package.json"));
  change(form);
  // The stem repeats the fixture's directory name from the process id. It only works after
  // SetUpTestSuite has created that directory.
  const std::string stem =
      (fs::temp_directory_path() / ("vyr-tool-test-" + std::to_string(::getpid())) / name).string();
  // The temporary stream is closed at the end of the statement, so the JSON is complete before the
  // tool reads it.
  std::ofstream(stem + ".json") << form.dump();
  const std::string command =
      std::string(VYR_TOOL_PATH) + " from-json " + stem + ".json -o " + stem + ".vpkg >/dev/null";
  // A failed build is recorded against the case name, and the path is returned anyway, so later
  // checks fail with a clearer message.
  EXPECT_EQ(std::system(command.c_str()), 0) << name;
  return stem + ".vpkg";
}

// A copy of tile 2 renumbered as tile 5. It differs from every existing tile only in its physical
// tile number.
json extra_tile(const json& form) {
  json tile = form["tiles"][2];
  tile["physical_tile"] = 5;
  return tile;
}

TEST_F(Tool, DiffNamesEachDifferenceOnce) {
  const std::string example = path("example.vpkg");
  // Each case builds a changed package. An empty a or b stands for the changed package, and the
  // other side is the example. expected is the exact diff output.
  struct Case {
    const char* name;
    std::function<void(json&)> change;
    std::string a, b, expected;
  };
  const std::vector<Case> cases = {
      {"byte",
       [](json& f) {
         std::string data = f["tiles"][3]["segments"][0]["data"];
         // Character 33 of the hex string is the low digit of byte 16, so exactly one byte
         // changes, at offset 0x10.
         data[33] = data[33] == '0' ? '1' : '0';
         f["tiles"][3]["segments"][0]["data"] = data;
       },
       example, "",
       "tiles[3].segments[0].data: 1 of 144 bytes differ, first at offset 0x10\n"
       "  region \"linked executable\": 1 of 1024 bytes differ, first at offset 0x10\n"
       "  symbol \"kernel_main\"+0x10\n"},
      {"binding",
       [](json& f) {
         // Adds an input at the front of the changed package. It is then reported by name as only
         // in B, without the other bindings shifting.
         f["inputs"].insert(f["inputs"].begin(), json{{"name", "mask"}, {"dtype", "u8"}});
       },
       example, "", "inputs[\"mask\"]: only in B\n"},
      {"tile", [](json& f) { f["tiles"].push_back(extra_tile(f)); }, "", example,
       "tiles[5]: only in A\n"},
      {"shape",
       [](json& f) {
         f["outputs"][0]["shape"] = {1, 10};
       },
       example, "", "outputs[\"logits\"].shape: [10] -> [1, 10]\n"},
      {"order", [](json& f) { std::swap(f["entry_points"][0], f["entry_points"][1]); }, example, "",
       "entry_points: order [\"main\", \"warmup\"] -> [\"warmup\", \"main\"]\n"},
      {"longer",
       [](json& f) { f["tiles"][1]["segments"][1]["data"] = std::string(32, '0') + "01"; }, example,
       "",
       "tiles[1].segments[1].data: length 16 -> 17 bytes, 9 of 17 bytes differ, first at offset "
       "0x8\n"},
      {"text", [](json& f) { f["host_exchange"]["calls"][1]["name"] = "fetch"; }, example, "",
       "host_exchange.calls[\"fetch_logits\"]: only in A\n"
       "host_exchange.calls[\"fetch\"]: only in B\n"},
  };
  for (const Case& c : cases) {
    const std::string changed = changed_example(c.name, c.change);
    const std::string a = c.a.empty() ? changed : c.a, b = c.b.empty() ? changed : c.b;
    const ToolRun diff = run("diff " + a + " " + b);
    // diff exits 1 when the packages differ, and 0 when a package is compared with itself.
    EXPECT_EQ(diff.code, 1) << c.name << diff.err;
    EXPECT_EQ(diff.out, c.expected) << c.name;
    EXPECT_EQ(run("diff " + changed + " " + changed).code, 0) << c.name;
  }
  const ToolRun equal = run("diff " + example + " " + example);
  EXPECT_EQ(equal.code, 0);
  EXPECT_EQ(equal.out, "");
  const ToolRun as_json =
      run("diff --json " + example + " " +
          changed_example("byte2", [](json& f) { f["tiles"][0]["segments"][0]["data"] = "ff"; }));
  EXPECT_EQ(as_json.code, 1);
  EXPECT_EQ(json::parse(as_json.out),
            json::parse(R"([{"path": "tiles[0].segments[0].data", "change": "bytes",
              "a_length": 96, "b_length": 1, "differing_bytes": 96, "compared_bytes": 96,
              "first_offset": 0, "physical_tile": 0, "address": 311296, "covers": [
                {"kind": "region", "name": "linked executable", "tile": null, "unit": "bytes",
                 "differing": 96, "total": 1024, "first_offset": 0},
                {"kind": "symbol", "name": "kernel_main", "first_offset": 0}]}])"));
  // The demo's changed weight, named as such, with its bytes.
  const ToolRun weight =
      run("diff --bytes " + example + " " + changed_example("weight", [&](json& f) {
            // This change replaces the whole document with the other bundled example, rather than
            // editing the parsed one.
            f = json::parse(slurp(std::string(VYR_EXAMPLES_DIR) + "/package-changed-weight.json"));
          }));
  EXPECT_EQ(weight.code, 1);
  // --bytes adds the changed bytes themselves under each binding, with offset, address, and old
  // and new values.
  EXPECT_EQ(weight.out,
            "tiles[0].segments[2].data: length 0 -> 4100 bytes, 2 of 4100 bytes differ, first at "
            "offset 0x1002\n"
            "  weight \"conv.weight\": 1 of 144 elements differ, first at [0, 0, 0]\n"
            "    offset 0x1002 (address 0x51002), 2 bytes: 00 00 -> 80 3e\n");
  const ToolRun missing = run("diff " + example + " " + path("missing.vpkg"));
  // A missing input is a failure, not an answer, so diff exits 2 rather than 1.
  EXPECT_EQ(missing.code, 2);
  EXPECT_EQ(missing.err,
            "vyr-package: " + path("missing.vpkg") + ": cannot read: No such file or directory\n");
}

// `n` 8-byte segments on tile 0, every one changed in B, under `n` weights that each span the
// tile window, and a symbol at the first segment: each changed segment lies under every weight.
std::pair<Application, Application> segments_under_weights(std::uint32_t n) {
  // Starts from the support package and replaces the segments of tile 0 with n segments, so each
  // one can be counted.
  Application a = minimal_package();
  a.tiles[0].segments.clear();
  for (std::uint32_t i = 0; i < n; ++i) {
    // Segments are 8 bytes long, placed every 16 bytes from the tile memory base, so none overlap.
    a.tiles[0].segments.push_back({.address = kTileMemoryBase + 16 * i,
                                   .memory_size = 8,
                                   .data = std::vector<std::uint8_t>(8)});
    std::string name = "w";  // appended: g++ 12 at -O3 warns falsely on "..." + text
    name += std::to_string(i);
    a.weights.push_back(
        {.name = std::move(name),
         .dtype = "u8",
         .shape = {kTileMemorySize},
         .slices = {{.tile = 0, .tile_address = kTileMemoryBase, .size = kTileMemorySize}}});
  }
  // One symbol at the first segment, so its change names the symbol after the weights.
  a.debug_symbols = {{.name = "base", .address = kTileMemoryBase}};
  Application b = a;
  // B equals A except that every data byte is 1, so every segment differs, and differs in all 8
  // bytes.
  for (Segment& segment : b.tiles[0].segments) segment.data.assign(8, 1);
  return {a, b};
}

// Byte vector to string, for write().
std::string as_text(const std::vector<std::uint8_t>& bytes) {
  return std::string(bytes.begin(), bytes.end());
}

// Each changed segment names the first bindings on it and counts the rest, so the output grows
// with the packages, not with segments times bindings.
TEST_F(Tool, DiffOutputStaysLinearWhenSegmentsLieUnderManyBindings) {
  // Two sizes, so the output bound is checked as the package size doubles.
  for (const std::uint32_t n : {250u, 500u}) {
    const auto [a, b] = segments_under_weights(n);
    write("under-a.vpkg", as_text(written(a)));
    write("under-b.vpkg", as_text(written(b)));
    const std::string pair = path("under-a.vpkg") + " " + path("under-b.vpkg");
    // Indented JSON with the byte runs spends about 8 bytes on each byte of these packages.
    const std::uintmax_t bound = 12 * 2 * fs::file_size(path("under-a.vpkg"));
    const ToolRun text = run("diff --bytes " + pair);
    EXPECT_EQ(text.code, 1) << text.err;
    EXPECT_LE(text.out.size(), bound) << n;
    std::string first = "tiles[0].segments[0].data: 8 of 8 bytes differ, first at offset 0x0\n";
    // Only the first kKeptCovers weights are listed by name. The rest are summed up on one line
    // before the symbol.
    for (std::size_t i = 0; i < kKeptCovers; ++i) {
      first += "  weight \"w" + std::to_string(i) + "\": 8 of " + std::to_string(kTileMemorySize) +
               " elements differ, first at [0]\n";
    }
    // The remaining weights are counted, not named, so the line stays short however many weights
    // lie under the segment.
    first += "  ... and " + std::to_string(n - kKeptCovers) +
             " more\n  symbol \"base\"+0x0\n    offset 0x0 (address 0x4c000), 8 bytes: 00 00 00 "
             "00 00 00 00 00 -> 01 01 01 01 01 01 01 01\n";
    EXPECT_EQ(text.out.substr(0, first.size()), first);
    const ToolRun listed = run("diff --json --bytes " + pair);
    EXPECT_EQ(listed.code, 1) << listed.err;
    EXPECT_LE(listed.out.size(), bound) << n;
    const json differences = json::parse(listed.out);
    // The JSON gives one difference per changed segment. covers holds the kept weights plus the
    // symbol, and more_covers counts the weights left out.
    ASSERT_EQ(differences.size(), n);
    EXPECT_EQ(differences[0]["covers"].size(), kKeptCovers + 1);
    EXPECT_EQ(differences[0]["more_covers"], n - kKeptCovers);
  }
}

// Every failure of diff and compare exits 2, since their 1 means "different" or "slower": running
// out of memory, or output that cannot be written, is never read as an answer.
TEST_F(Tool, DiffAndCompareFailuresAreNeverAnAnswer) {
  // Entry points in reverse order make one difference holding every name of both packages, 24 MiB
  // each: reading both takes about 50 MiB of the 72 MiB limit, the difference well over 200.
  Application a = minimal_package();
  // 96 names of 256 KiB each make 24 MiB of names per package.
  for (int i = 0; i < 96; ++i)
    a.entry_points.push_back({.name = std::to_string(i) + std::string(256 << 10, 'e')});
  Application b = a;
  // Reversed order changes the order of every entry point at once, so the one difference lists all
  // names of both sides.
  std::reverse(b.entry_points.begin(), b.entry_points.end());
  write("names-a.vpkg", as_text(written(a)));
  write("names-b.vpkg", as_text(written(b)));
  const std::string pair = path("names-a.vpkg") + " " + path("names-b.vpkg");
  if (!address_sanitized()) {
    // With a 72 MiB data limit the difference cannot be built. The tool must report out of memory
    // and exit 2, not 1.
    const ToolRun starved = run("diff " + pair, "", "ulimit -d 73728; ");
    EXPECT_EQ(starved.code, 2);
    EXPECT_EQ(starved.err, "vyr-package: out of memory\n");
  }
  const ToolRun profiled = run("profile " + path("example.vpkg") + " " + example("run-output.bin") +
                               " --clock-hz 1500000000 -o " + path("full.report"));
  ASSERT_EQ(profiled.code, 0) << profiled.err;
  for (const std::string& command :
       {"diff " + path("example.vpkg") + " " + path("names-a.vpkg"),
        "compare " + path("full.report") + " " + path("full.report")}) {
    // Output lost to /dev/full exits 2 here, where other commands exit 1, since for diff and
    // compare 1 is an answer.
    const ToolRun unwritten = run(command, "/dev/full");
    EXPECT_EQ(unwritten.code, 2) << command;
    EXPECT_EQ(unwritten.err, "vyr-package: cannot write to standard output\n") << command;
  }
  // Deletes the two 24 MiB packages.
  fs::remove(path("names-a.vpkg"));
  fs::remove(path("names-b.vpkg"));
}

TEST_F(Tool, CompareGatesOnTheSlowedKernel) {
  // Builds one report from a package and a run output at 1.5 GHz. The ASSERT inside the lambda
  // only ends the lambda, not the test.
  const auto profile = [&](const std::string& package, const std::string& run_output,
                           const std::string& report) {
    ASSERT_EQ(run("profile " + package + " " + example(run_output) + " --clock-hz 1500000000 -o " +
                  path(report))
                  .code,
              0);
  };
  profile(path("example.vpkg"), "run-output.bin", "base.report");
  profile(path("example.vpkg"), "run-output-slower.bin", "slower.report");
  const std::string pair = path("base.report") + " " + path("slower.report");

  // conv3x3_u8 grows from 8407 to 10088 cycles, which is +1681, or 1681 / 8407 = 19.99%. This is
  // shown as +20.0% and exceeds 5%, so the exit code is 1.
  const ToolRun gated = run("compare " + pair + " --threshold 5");
  EXPECT_EQ(gated.code, 1);
  EXPECT_EQ(gated.out.substr(0, gated.out.find('\n', gated.out.find('\n') + 1) + 1),
            "kernel       base cycles  new cycles  change  percent   ratio\n"
            "conv3x3_u8          8407       10088   +1681   +20.0%  1.20 \u00d7  slower than the "
            "threshold\n");
  // The total grows by the same 1681 cycles, or 1681 / 36072 = 4.7%, under the threshold. Only the
  // kernel row fails.
  EXPECT_NE(
      gated.out.find("\ntotal              36072       37753   +1681    +4.7%  1.05 \u00d7\n"),
      std::string::npos)
      << gated.out;
  EXPECT_NE(gated.out.find("1 row beyond the threshold of 5%"), std::string::npos);
  // 20.5 is above 19.99%, so the same pair passes. Without --threshold it passes too.
  EXPECT_EQ(run("compare " + pair + " --threshold 20.5").code, 0);
  EXPECT_EQ(run("compare " + pair).code, 0);
  // With --by tile, rows are tiles. Tile 1 grows by 842 / 9584 = 8.8%.
  EXPECT_NE(run("compare " + pair + " --by tile")
                .out.find("tile 1         9584       10426    "
                          "+842    +8.8%"),
            std::string::npos);

  const std::string renamed = changed_example("renamed", [](json& f) {
    for (json& plan : f["profile_tiles"]) {
      for (json& step : plan["steps"]) {
        // Renames the kernel in every profiling step of every tile, so no relu_u8 cycles remain in
        // the new report.
        if (step["kernel"] == "relu_u8") step["kernel"] = "relu_v2";
      }
    }
  });
  profile(renamed, "run-output.bin", "renamed.report");
  const std::string renamed_pair = path("base.report") + " " + path("renamed.report");
  const ToolRun moved = run("compare " + renamed_pair + " --threshold 5");
  EXPECT_EQ(moved.code, 1) << "a renamed kernel's cycles are new cycles";
  // A kernel only in base shows as removed, with no percent. It does not fail the gate.
  EXPECT_NE(moved.out.find("relu_u8             8795           -   -8795  only in base       -\n"),
            std::string::npos)
      << moved.out;
  // A kernel only in the new report has no base to divide by, so it is measured against the base
  // total instead.
  EXPECT_NE(moved.out.find("relu_v2                -        8795   +8795   only in new       -  "
                           "adds more than the threshold of the base total\n"),
            std::string::npos)
      << moved.out;
  // relu_v2 adds 8795 cycles to a base of 36072: 24.38%.
  EXPECT_EQ(run("compare " + renamed_pair + " --threshold 24.3").code, 1);
  EXPECT_EQ(run("compare " + renamed_pair + " --threshold 24.4").code, 0);
  write("garbage.report", "not a report");
  // An unreadable report exits 2, since compare keeps 1 to mean slower.
  const ToolRun unreadable = run("compare " + path("base.report") + " " + path("garbage.report"));
  EXPECT_EQ(unreadable.code, 2);
  EXPECT_NE(unreadable.err.find(path("garbage.report") + ": "), std::string::npos);
}

TEST_F(Tool, SummaryColumnsLineUpByCharacters) {
  const std::string wide = changed_example("wide-kernel", [](json& f) {
    for (json& plan : f["profile_tiles"]) {
      for (json& step : plan["steps"]) {
        // Each "×" is two bytes in UTF-8 but one character, so this name is longer in bytes than
        // in characters.
        if (step["kernel"] == "relu_u8") step["kernel"] = "relu\u00d7\u00d7\u00d7\u00d7\u00d7";
      }
    }
  });
  ASSERT_EQ(run("profile " + wide + " " + example("run-output.bin") + " --clock-hz 1 -o " +
                path("wide.report"))
                .code,
            0);
  const ToolRun summary = run("report --format summary " + path("wide.report"));
  ASSERT_EQ(summary.code, 0) << summary.err;
  ASSERT_NE(summary.out.find("relu\u00d7"), std::string::npos);
  // The last column is aligned right, so every line ends in the same column.
  std::istringstream lines(summary.out);
  std::set<std::size_t> widths;
  for (std::string line; std::getline(lines, line);)
    widths.insert(static_cast<std::size_t>(
        std::count_if(line.begin(), line.end(), [](char c) { return (c & 0xC0) != 0x80; })));
  // All lines must have the same width in characters, which holds only if padding is computed in
  // characters, not bytes.
  EXPECT_EQ(widths.size(), 1u) << summary.out;
}

TEST_F(Tool, ExportsRefuseWhatTheyCannotRepresent) {
  const std::string odd = changed_example("odd-logits", [](json& f) {
    // Changes the first output's dtype to a name with no array type, and the second output's shape
    // to one that no longer matches its bytes.
    f["outputs"][0]["dtype"] = "q7";
    f["outputs"][1]["shape"] = {23};
  });
  const std::string run_output = example("run-output.bin");
  EXPECT_EQ(run("output " + odd + " " + run_output + " --name logits --format npy -o x.npy").err,
            "vyr-package: binding logits: dtype \"q7\" has no array type (known: u8 i8 u16 i16 "
            "u32 i32 u64 i64 f16 f32 f64 bf16); --format raw writes its bytes as they are\n");
  // Shape [23] of u32 needs 92 bytes, but the binding holds 88, which is 22 elements. The npy
  // export refuses rather than cutting or padding.
  EXPECT_EQ(
      run("output " + odd + " " + run_output + " --name profile.cycles --format npy -o x.npy").err,
      "vyr-package: binding profile.cycles: shape [23] of u32 does not match its 88 bytes; "
      "--format raw writes its bytes as they are\n");
  // The raw format ignores dtype and shape, so the same binding still exports.
  EXPECT_EQ(run("output " + odd + " " + run_output + " --name logits -o " + path("raw.bin")).code,
            0);
  // An unknown tile for map fails after reading the package, so the exit code is 1, as for
  // tile-image.
  const ToolRun no_tile = run("map " + path("example.vpkg") + " --tile 9 -o " + path("m.svg"));
  EXPECT_EQ(no_tile.code, 1);
  EXPECT_EQ(no_tile.err, "vyr-package: " + path("example.vpkg") + ": unknown tile 9\n");
  // A range the map cannot span is bad usage, said before the package is read.
  for (const auto& [range, reason] : std::vector<std::pair<std::string, std::string>>{
           {"0x4d000:0x4c000", "--range: 0x4d000:0x4c000 is empty: START must be below END"},
           {"0x4c000:0xf0000 --full",
            "--range: 0x4c000:0xf0000 is not within the tile memory "
            "window 0x4c000:0xe8000"},
           {"0x4c000:0x4d000 --full", "--full excludes --range"}}) {
    // The range is checked with the other options, so each bad range exits 2 before the package is
    // opened. The window ends at 0xe8000, so 0xf0000 lies beyond it.
    const ToolRun bad = run("map " + path("example.vpkg") + " --range " + range + " -o m.svg");
    EXPECT_EQ(bad.code, 2) << range;
    EXPECT_EQ(bad.err.substr(0, bad.err.find('\n')), "vyr-package: " + reason) << range;
  }
  // Each of these subcommands' help ends with an example command line.
  for (const char* command : {"diff", "compare", "map", "output", "report"}) {
    EXPECT_NE(run(std::string(command) + " --help").out.find("Example:\n  vyr-package"),
              std::string::npos)
        << command;
  }
}

}  // namespace
}  // namespace vyr_test
