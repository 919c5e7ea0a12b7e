// diff: the differences between two packages, one line each by field path.

#include <iostream>
#include <memory>

#include "command_registry.hpp"
#include "exit_codes.hpp"
#include "inputs.hpp"
#include "json_output.hpp"

namespace vyr_tool {

namespace {

using vyr_package::Difference;

// std::monostate becomes JSON null; every other held alternative is converted as it is.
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

Json covered_json(const vyr_package::CoveredItem& item) {
  // Indexed by the Kind's underlying value, so this order must match the enumerators' order.
  static constexpr const char* kKinds[] = {"input", "output", "weight", "region", "symbol"};
  Json json = {{"kind", kKinds[static_cast<std::size_t>(item.kind)]}, {"name", item.name}};
  // A region not bound to a tile carries the kUnboundDebugRegionTile value, written as null rather
  // than a number.
  if (item.kind == vyr_package::CoveredItem::Kind::Region)
    json["tile"] = item.physical_tile == vyr_package::kUnboundDebugRegionTile
                       ? Json(nullptr)
                       : Json(item.physical_tile);
  // Symbols carry no counts, so only bindings and regions get unit, differing and total.
  if (item.kind != vyr_package::CoveredItem::Kind::Symbol) {
    json["unit"] = item.counts_elements ? "elements" : "bytes";
    json["differing"] = item.differing;
    json["total"] = item.total;
  }
  // Element-counting items give the whole multi-dimensional first index; byte items give its first
  // entry as an offset when there is one, else first_offset.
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
    // first_offset appears only when some byte differs, since with none it names no byte.
    if (d.differing_bytes > 0) json["first_offset"] = d.first_offset;
    if (d.segment_data) {
      json["physical_tile"] = d.physical_tile;
      json["address"] = d.address;
      json["covers"] = Json::array();
      for (const auto& item : d.covers) json["covers"].push_back(covered_json(item));
      // Counts the covers the library dropped: cover_count 11 with 8 kept gives more_covers 3.
      if (d.cover_count > d.covers.size()) json["more_covers"] = d.cover_count - d.covers.size();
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

// The bindings and regions the library kept, how many more there are, then the symbol.
void print_difference(const Difference& d, bool with_bytes) {
  std::cout << to_string(d) << "\n";
  // A symbol, when present, is the last cover, and it is printed after the "... and N more" line
  // rather than among the bindings.
  const bool symbol =
      !d.covers.empty() && d.covers.back().kind == vyr_package::CoveredItem::Kind::Symbol;
  // The bound leaves out the last cover when it is the symbol.
  for (std::size_t i = 0; i + (symbol ? 1 : 0) < d.covers.size(); ++i)
    std::cout << "  " << to_string(d.covers[i]) << "\n";
  if (d.cover_count > d.covers.size())
    std::cout << "  ... and " << d.cover_count - d.covers.size() << " more\n";
  if (symbol) std::cout << "  " << to_string(d.covers.back()) << "\n";
  if (!with_bytes) return;
  for (const auto& run : d.runs) std::cout << "    " << to_string(run, d) << "\n";
  if (d.run_count > d.runs.size())
    std::cout << "    ... and " << d.run_count - d.runs.size() << " more differing ranges\n";
}

int diff(const std::string& path_a, const std::string& path_b, bool as_json, bool with_bytes,
         const ToolOptions& options) {
  // Set before opening, so an unreadable package exits with the trouble code, not the code for
  // "different".
  set_failure_exit_code(kExitTrouble);
  // Both packages are read in place, so segment data is compared where it lies in the files, and
  // each difference is printed as it is found: the output needs no memory of its own.
  const OpenedPackage a = open_package(path_a, options.read_mode());
  const OpenedPackage b = open_package(path_b, options.read_mode());
  std::uint64_t found = 0;
  if (as_json) {
    // The printer writes each difference as it arrives; finish closes the list after the last one.
    JsonListPrinter list(std::cout);
    found = vyr_package::for_each_difference(
        a.view, b.view, [&](Difference&& d) { list.add(difference_json(d, with_bytes)); });
    list.finish();
  } else {
    found = vyr_package::for_each_difference(
        a.view, b.view, [&](Difference&& d) { print_difference(d, with_bytes); });
  }
  // Any difference, of whatever kind, makes the exit code kExitDifferent.
  return found == 0 ? kExitSuccess : kExitDifferent;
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
      "symbol before the first changed byte (the first 8 bindings and regions, then how many "
      "more).\nExit codes: 0 equal, 1 different, 2 bad usage or any failure: an unreadable input, "
      "lack of memory, output that cannot be written.\n\nExample:\n  vyr-package diff "
      "yesterday.vpkg today.vpkg\n"
      "  tiles[3].segments[0].data: 12 of 4096 bytes differ, first at offset 0x10\n"
      "    weight \"conv1.w\": 3 of 1024 elements differ, first at [0, 2, 7]\n"
      "  outputs[\"logits\"].shape: [10] -> [1, 10]");
  // `options` is captured by reference and read only when `run` is invoked after parsing.
  cmd->callback([&run, &options, v] {
    run = [&options, v] { return diff(v->a, v->b, v->json, v->bytes, options); };
  });
}

// Rank 90 places diff before compare (100) in --help.
const CommandRegistration registration{90, add_diff};

}  // namespace

}  // namespace vyr_tool
