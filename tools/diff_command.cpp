/*
 * Adds the `diff` subcommand. Its callback stores a closure in `run`; that closure opens both
 * packages, compares them with diff_packages and prints one text line or one JSON object per
 * difference. The exit code is the answer: 0 for no differences, 1 for any. The load helper gets 2
 * for an input that cannot be read, so a failure never looks like "different".
 */
#include "diff_command.hpp"

#include <iostream>
#include <memory>

#include "loading.hpp"
#include "package_diff.hpp"

namespace vyr_tool {

namespace {

constexpr int kExitDifferent = 1;
constexpr int kExitTrouble = 2;  // an unreadable input: not to be mistaken for "different"

int diff(const std::string& path_a, const std::string& path_b, bool as_json) {
  // Both packages are read in place, so segment data is compared where it lies in the files.
  const auto a = load_with_exit_code([&] { return open_package(path_a); }, kExitTrouble);
  const auto b = load_with_exit_code([&] { return open_package(path_b); }, kExitTrouble);
  const auto differences = diff_packages(a.view, b.view);
  if (as_json) {
    nlohmann::ordered_json list = nlohmann::ordered_json::array();
    for (const Difference& difference : differences) list.push_back(difference_json(difference));
    std::cout << list.dump(2) << "\n";
  } else {
    for (const Difference& difference : differences)
      std::cout << difference_text(difference) << "\n";
  }
  return differences.empty() ? 0 : kExitDifferent;
}

}  // namespace

void add_diff_command(CLI::App& app, std::function<int()>& run) {
  struct Values {
    std::string a, b;
    bool json = false;
  };
  // Shared so the option storage outlives this function: CLI11 writes parsed values into v's
  // fields, and the callback's closure keeps v alive until `run` is called.
  auto v = std::make_shared<Values>();
  auto* cmd = app.add_subcommand("diff", "Show the differences between two packages");
  cmd->add_option("A", v->a, "the first package")->required();
  cmd->add_option("B", v->b, "the second package")->required();
  cmd->add_flag("--json", v->json, "print the differences as a JSON list");
  cmd->footer(
      "One line per difference, by field path in the JSON form's names. Tiles and profiling "
      "plans are matched by physical tile (tiles[5] is physical tile 5), bindings, host calls and "
      "entry points by name, host pages by index and device config writes by offset; other lists "
      "by position. Byte blobs are compared in place; bytes beyond the shorter one read as zero, "
      "as a loader fills them.\nExit codes: 0 equal, 1 different, 2 bad usage or an unreadable "
      "input.\n\nExample:\n  vyr-package diff yesterday.vpkg today.vpkg\n"
      "  tiles[3].segments[0].data: 12 of 4096 bytes differ, first at offset 0x10\n"
      "  outputs[\"logits\"].shape: [10] -> [1, 10]");
  // The callback only records the work. Parsing finishes first and the caller then runs it, so
  // `run` must outlive the app's parse.
  cmd->callback([&run, v] { run = [v] { return diff(v->a, v->b, v->json); }; });
}

}  // namespace vyr_tool
