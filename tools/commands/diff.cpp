// diff: the differences between two packages, one line each by field path.

#include <iostream>
#include <memory>

#include "command_registry.hpp"
#include "inputs.hpp"
#include "json_output.hpp"
#include "signal_guard.hpp"

namespace vyr_tool {

namespace {

using vyr_package::Difference;

Json value_json(const vyr_package::DiffValue& value) {
  return std::visit(
      [](const auto& held) -> Json {
        if constexpr (std::is_same_v<std::decay_t<decltype(held)>, std::monostate>)
          return nullptr;
        else
          return held;
      },
      value);
}

Json difference_json(const Difference& d) {
  Json json = {{"path", d.path}, {"change", vyr_package::change_name(d.change)}};
  if (d.change == Difference::Change::Bytes) {
    json["a_length"] = d.a_length;
    json["b_length"] = d.b_length;
    json["differing_bytes"] = d.differing_bytes;
    json["compared_bytes"] = d.compared_bytes;
    if (d.differing_bytes > 0) json["first_offset"] = d.first_offset;
  } else if (d.change == Difference::Change::Value || d.change == Difference::Change::Order) {
    json["a"] = value_json(d.a);
    json["b"] = value_json(d.b);
  }
  return json;
}

int diff(const std::string& path_a, const std::string& path_b, bool as_json,
         const ToolOptions& options) {
  set_fault_exit_code(kExitTrouble);
  // Both packages are read in place, so segment data is compared where it lies in the files.
  const auto open = [&](const std::string& path) {
    return load_with_exit_code([&] { return open_package(path, options.read_mode()); },
                               kExitTrouble);
  };
  const OpenedPackage a = open(path_a);
  const OpenedPackage b = open(path_b);
  const auto differences = vyr_package::diff(a.view, b.view);
  if (as_json) {
    Json list = Json::array();
    for (const Difference& difference : differences) list.push_back(difference_json(difference));
    std::cout << json_text(list);
  } else {
    for (const Difference& difference : differences) std::cout << to_string(difference) << "\n";
  }
  return differences.empty() ? kExitSuccess : kExitDifferent;
}

void add_diff(CLI::App& app, const ToolOptions& options, std::function<int()>& run) {
  struct Values {
    std::string a, b;
    bool json = false;
  };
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
  cmd->callback(
      [&run, &options, v] { run = [&options, v] { return diff(v->a, v->b, v->json, options); }; });
}

const CommandRegistration registration{90, add_diff};

}  // namespace

}  // namespace vyr_tool
