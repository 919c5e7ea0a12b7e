#include "inspect.hpp"

#include <map>
#include <sstream>

#include "package_facts.hpp"

namespace vyr_tool {

using namespace vyr_package;

namespace {

Json tile_summary(const PackageView& package, const TileView& tile) {
  Json out = {{"physical_tile", tile.physical_tile},
              {"segments", tile.segments.size()},
              {"entry_point", hex(tile.entry_point)},
              {"command_address", hex(tile.command_address)},
              {"diagnostic_address", hex(tile.diagnostic_address)}};
  std::uint64_t data_bytes = 0;
  for (const SegmentView& segment : tile.segments) data_bytes += segment.data.size();
  out["data_bytes"] = data_bytes;
  if (const auto geometry = package.tile_geometry(tile.physical_tile)) {
    out["load_base"] = hex(geometry->load_base);
    out["image_bytes"] = geometry->image_size;
  }
  return out;
}

Json binding_summary(const Binding& binding) {
  Json tiles = Json::array();
  std::vector<std::uint32_t> seen;
  for (const RegionSlice& slice : binding.slices) {
    if (std::find(seen.begin(), seen.end(), slice.tile) == seen.end()) {
      seen.push_back(slice.tile);
      tiles.push_back(slice.tile);
    }
  }
  Json out = {{"name", binding.name}, {"dtype", binding.dtype}, {"shape", binding.shape}};
  const auto extent = binding.byte_len();
  out["extent"] = extent ? Json(*extent) : Json(nullptr);
  out["slices"] = binding.slices.size();
  out["tiles"] = tiles;
  return out;
}

Json bindings_summary(std::span<const Binding> bindings) {
  Json out = Json::array();
  for (const Binding& binding : bindings) out.push_back(binding_summary(binding));
  return out;
}

Json host_summary(const HostExchange& exchange) {
  Json calls = Json::array();
  for (const HostCall& call : exchange.calls) {
    calls.push_back({{"name", call.name},
                     {"command", call.command},
                     {"phases", call.phases},
                     {"invocations", call.invocations},
                     {"input_slices", call.inputs.size()},
                     {"input_batches", call.input_batch_ends.size()},
                     {"output_slices", call.outputs.size()},
                     {"output_batches", call.output_batch_ends.size()}});
  }
  return {
      {"startup_mark", exchange.startup_mark},     {"command_page", exchange.command_page},
      {"command_offset", exchange.command_offset}, {"pages", host_pages_to_json(exchange.pages)},
      {"attach_order", exchange.attach_order},     {"calls", calls}};
}

Json plan_summary(const TileProfilePlan& plan) {
  std::map<std::string, std::uint64_t> kinds;
  for (const ProfileStep& step : plan.steps) ++kinds[std::string(step_kind_name(step.kind))];
  std::uint64_t activities = 0;
  for (const ProfileStep& step : plan.steps) activities += step.exchange_activities.size();
  Json kind_counts = Json::object();
  for (const auto& [kind, count] : kinds) kind_counts[kind] = count;
  return {{"physical_tile", plan.physical_tile},
          {"steps", plan.steps.size()},
          {"steps_by_kind", kind_counts},
          {"exchange_activities", activities}};
}

std::string list_text(const Json& values) {
  std::string out;
  for (const auto& value : values) out += (out.empty() ? "" : ", ") + value.dump();
  return "[" + out + "]";
}

void binding_lines(std::ostringstream& os, const char* title, const Json& bindings) {
  os << title << ": " << bindings.size() << "\n";
  for (const auto& b : bindings) {
    os << "  " << b["name"].dump() << " " << b["dtype"].get<std::string>() << " "
       << list_text(b["shape"]) << ", extent "
       << (b["extent"].is_null() ? "overflows" : b["extent"].dump() + " bytes") << ", "
       << b["slices"].dump() << " slices on tiles " << list_text(b["tiles"]);
    if (b.contains("run_output_offset"))
      os << ", at run output offset " << b["run_output_offset"].dump();
    os << "\n";
  }
}

}  // namespace

Json package_summary(const PackageView& package) {
  Json tiles = Json::array();
  for (const TileView& tile : package.tiles()) tiles.push_back(tile_summary(package, tile));
  Json outputs = bindings_summary(package.outputs());
  for (auto& output : outputs) {
    if (const auto found = package.output_binding(output["name"].get<std::string>())) {
      output["run_output_offset"] = found->base;
    }
  }
  Json entry_points = Json::array();
  for (const EntryPoint& e : package.entry_points()) {
    entry_points.push_back(
        {{"name", e.name}, {"command", e.command}, {"external_syncs", e.external_syncs}});
  }
  Json config_writes = Json::array();
  for (const DeviceConfigWrite& w : package.device_config_writes()) {
    config_writes.push_back({{"offset", hex(w.offset)}, {"value", hex(w.value)}});
  }
  Json plans = Json::array();
  for (const TileProfilePlan& plan : package.profile_tiles()) plans.push_back(plan_summary(plan));
  Json symbols = Json::array();
  for (const DebugSymbol& s : package.debug_symbols())
    symbols.push_back({{"name", s.name}, {"address", hex(s.address)}});
  Json regions = Json::array();
  for (const DebugRegion& r : package.debug_regions()) {
    regions.push_back(
        {{"name", r.name},
         {"physical_tile",
          r.physical_tile == kUnboundDebugRegionTile ? Json("any") : Json(r.physical_tile)},
         {"address", hex(r.address)},
         {"size", r.size}});
  }
  return {{"compiler_version", package.compiler_version()},
          {"tiles", tiles},
          {"inputs", bindings_summary(package.inputs())},
          {"outputs", outputs},
          {"weights", bindings_summary(package.weights())},
          {"host_exchange", host_summary(package.host_exchange())},
          {"entry_points", entry_points},
          {"device_config_writes", config_writes},
          {"profile_tiles", plans},
          {"debug_symbols", symbols},
          {"debug_regions", regions}};
}

std::string package_summary_text(const Json& s) {
  std::ostringstream os;
  os << "compiler version: " << s["compiler_version"].get<std::string>() << "\n";
  os << "tiles: " << s["tiles"].size() << "\n";
  for (const auto& t : s["tiles"]) {
    os << "  tile " << t["physical_tile"].dump() << ": " << t["segments"].dump() << " segments, "
       << t["data_bytes"].dump() << " data bytes";
    if (t.contains("load_base")) {
      os << ", load base " << t["load_base"].get<std::string>() << ", image "
         << t["image_bytes"].dump() << " bytes";
    }
    os << ", entry " << t["entry_point"].get<std::string>() << "\n";
  }
  binding_lines(os, "inputs", s["inputs"]);
  binding_lines(os, "outputs", s["outputs"]);
  binding_lines(os, "weights", s["weights"]);
  const auto& h = s["host_exchange"];
  os << "host exchange: " << h["pages"].size() << " pages, attach order "
     << list_text(h["attach_order"]) << ", command word in page " << h["command_page"].dump()
     << " at offset " << h["command_offset"].dump() << ", startup mark " << h["startup_mark"].dump()
     << "\n";
  for (const auto& p : h["pages"])
    os << "  page " << p["index"].dump() << ": " << p["size"].dump() << " bytes\n";
  for (const auto& c : h["calls"]) {
    os << "  call " << c["name"].dump() << ": command " << c["command"].dump() << ", phases "
       << c["phases"].dump() << ", " << c["invocations"].dump() << " invocations, "
       << c["input_slices"].dump() << " input slices in " << c["input_batches"].dump()
       << " batches, " << c["output_slices"].dump() << " output slices in "
       << c["output_batches"].dump() << " batches\n";
  }
  os << "entry points: " << s["entry_points"].size() << "\n";
  for (const auto& e : s["entry_points"]) {
    os << "  " << e["name"].dump() << ": command " << e["command"].dump() << ", external syncs "
       << e["external_syncs"].dump() << "\n";
  }
  os << "device config writes: " << s["device_config_writes"].size() << "\n";
  for (const auto& w : s["device_config_writes"]) {
    os << "  " << w["offset"].get<std::string>() << " = " << w["value"].get<std::string>() << "\n";
  }
  os << "profiling plans: " << s["profile_tiles"].size() << "\n";
  for (const auto& p : s["profile_tiles"]) {
    os << "  tile " << p["physical_tile"].dump() << ": " << p["steps"].dump() << " steps";
    for (const auto& [kind, count] : p["steps_by_kind"].items())
      os << ", " << count.dump() << " " << kind;
    os << ", " << p["exchange_activities"].dump() << " exchange activities\n";
  }
  os << "debug map: " << s["debug_symbols"].size() << " symbols, " << s["debug_regions"].size()
     << " regions\n";
  for (const auto& sym : s["debug_symbols"]) {
    os << "  symbol " << sym["name"].dump() << " at " << sym["address"].get<std::string>() << "\n";
  }
  for (const auto& r : s["debug_regions"]) {
    os << "  region " << r["name"].dump() << " on tile "
       << (r["physical_tile"].is_string() ? r["physical_tile"].get<std::string>()
                                          : r["physical_tile"].dump())
       << " at " << r["address"].get<std::string>() << ", " << r["size"].dump() << " bytes\n";
  }
  return os.str();
}

}  // namespace vyr_tool
