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

// Items beyond this many are counted, not listed: a changed tile of a thousand weights stays
// readable.
constexpr std::size_t kListedCovers = 8;

Json covered_json(const vyr_package::CoveredItem& item) {
  static constexpr const char* kKinds[] = {"input", "output", "weight", "region", "symbol"};
  Json json = {{"kind", kKinds[static_cast<std::size_t>(item.kind)]}, {"name", item.name}};
  if (item.kind == vyr_package::CoveredItem::Kind::Region)
    json["tile"] = item.physical_tile == vyr_package::kUnboundDebugRegionTile
                       ? Json(nullptr)
                       : Json(item.physical_tile);
  if (item.kind != vyr_package::CoveredItem::Kind::Symbol) {
    json["unit"] = item.counts_elements ? "elements" : "bytes";
    json["differing"] = item.differing;
    json["total"] = item.total;
  }
  if (item.counts_elements)
    json["first_index"] = item.first_index;
  else if (!item.first_index.empty())
    json["first_offset"] = item.first_index.front();
  else
    json["first_offset"] = item.first_offset;
  return json;
}

Json run_json(const vyr_package::ByteRun& run) {
  return {{"offset", run.offset}, {"length", run.length}, {"a", run.a}, {"b", run.b}};
}

Json difference_json(const Difference& d, bool with_bytes) {
  Json json = {{"path", d.path}, {"change", vyr_package::change_name(d.change)}};
  if (d.change == Difference::Change::Bytes) {
    json["a_length"] = d.a_length;
    json["b_length"] = d.b_length;
    json["differing_bytes"] = d.differing_bytes;
    json["compared_bytes"] = d.compared_bytes;
    if (d.differing_bytes > 0) json["first_offset"] = d.first_offset;
    if (d.segment_data) {
      json["physical_tile"] = d.physical_tile;
      json["address"] = d.address;
      json["covers"] = Json::array();
      for (const auto& item : d.covers) json["covers"].push_back(covered_json(item));
    }
    if (with_bytes) {
      json["run_count"] = d.run_count;
      json["runs"] = Json::array();
      for (const auto& run : d.runs) json["runs"].push_back(run_json(run));
    }
  } else if (d.change == Difference::Change::Value || d.change == Difference::Change::Order) {
    json["a"] = value_json(d.a);
    json["b"] = value_json(d.b);
  }
  return json;
}

void print_difference(const Difference& d, bool with_bytes) {
  std::cout << to_string(d) << "\n";
  for (std::size_t i = 0; i < d.covers.size() && i < kListedCovers; ++i)
    std::cout << "  " << to_string(d.covers[i]) << "\n";
  if (d.covers.size() > kListedCovers)
    std::cout << "  ... and " << d.covers.size() - kListedCovers << " more\n";
  if (!with_bytes) return;
  for (const auto& run : d.runs) std::cout << "    " << to_string(run, d) << "\n";
  if (d.run_count > d.runs.size())
    std::cout << "    ... and " << d.run_count - d.runs.size() << " more differing ranges\n";
}

int diff(const std::string& path_a, const std::string& path_b, bool as_json, bool with_bytes,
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
    for (const Difference& difference : differences)
      list.push_back(difference_json(difference, with_bytes));
    std::cout << json_text(list);
  } else {
    for (const Difference& difference : differences) print_difference(difference, with_bytes);
  }
  return differences.empty() ? kExitSuccess : kExitDifferent;
}

void add_diff(CLI::App& app, const ToolOptions& options, std::function<int()>& run) {
  struct Values {
    std::string a, b;
    bool json = false, bytes = false;
  };
  auto v = std::make_shared<Values>();
  auto* cmd = app.add_subcommand("diff", "Show the differences between two packages");
  cmd->add_option("A", v->a, "the first package")->required();
  cmd->add_option("B", v->b, "the second package")->required();
  cmd->add_flag("--json", v->json, "print the differences as a JSON list");
  cmd->add_flag("--bytes", v->bytes,
                "list the differing byte ranges of each blob, as cmp -l does (the first 16 "
                "ranges, 16 bytes of each)");
  cmd->footer(
      "One line per difference, by field path in the JSON form's names. Tiles and profiling "
      "plans are matched by physical tile (tiles[5] is physical tile 5), bindings, host calls and "
      "entry points by name, host pages by index and device config writes by offset; other lists "
      "by position. Byte blobs are compared in place; bytes beyond the shorter one read as zero, "
      "as a loader fills them. Changed segment bytes are named by what lies there: the bindings "
      "whose "
      "slices cover them (elements that differ, the first one's index), the debug regions and the "
      "symbol before the first changed byte.\nExit codes: 0 equal, 1 different, 2 bad usage or an "
      "unreadable "
      "input.\n\nExample:\n  vyr-package diff yesterday.vpkg today.vpkg\n"
      "  tiles[3].segments[0].data: 12 of 4096 bytes differ, first at offset 0x10\n"
      "    weight \"conv1.w\": 3 of 1024 elements differ, first at [0, 2, 7]\n"
      "  outputs[\"logits\"].shape: [10] -> [1, 10]");
  cmd->callback([&run, &options, v] {
    run = [&options, v] { return diff(v->a, v->b, v->json, v->bytes, options); };
  });
}

const CommandRegistration registration{90, add_diff};

}  // namespace

}  // namespace vyr_tool
