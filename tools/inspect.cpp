/*
 * Renders the `inspect` sections a user selected, as one JSON object or as readelf-style text,
 * from a PackageSummary paired with the PackageView it came from. inspect_package builds that
 * pair. sections_json and sections_text then test the same six InspectSections flags in the same
 * fixed order, calling one helper per section. Tile output walks the summary's tiles and the
 * view's tiles by one shared index, so the two lists must match in length and order. JSON keeps
 * numbers numeric, while text prints addresses, offsets and flags in hex and quotes names through
 * quoted, which escapes terminal controls.
 */
#include "inspect.hpp"

#include <algorithm>
#include <sstream>

#include "number_runs.hpp"
#include "text_format.hpp"
#include "vyr_package/terminal_text.hpp"

namespace vyr_tool {

using namespace vyr_package;

namespace {

// Gives the length of the stored data, not the bytes themselves; memory_size is reported beside it
// as its own field.
Json segment_json(const SegmentView& segment) {
  return {{"address", segment.address},
          {"memory_size", segment.memory_size},
          {"data_size", segment.data.size()},
          {"flags", segment.flags}};
}

// `s` is the summary of the same tile. load_base and image_bytes appear only when the summary has
// a geometry, so readers must treat both keys as optional.
Json tile_json(const TileView& tile, const TileSummary& s) {
  Json segments = Json::array();
  for (const SegmentView& segment : tile.segments) segments.push_back(segment_json(segment));
  Json out = {{"physical_tile", tile.physical_tile},
              {"segments", segments},
              {"entry_point", tile.entry_point},
              {"command_address", tile.command_address},
              {"diagnostic_address", tile.diagnostic_address},
              {"data_bytes", s.data_bytes}};
  if (s.geometry) {
    out["load_base"] = s.geometry->load_base;
    out["image_bytes"] = s.geometry->image_size;
  }
  return out;
}

// An extent the summary could not compute is written as null, where the text form prints
// "overflows". run_output_offset is added only when the summary has one.
Json binding_json(const BindingSummary& s) {
  Json out = {{"name", s.binding.name},
              {"dtype", s.binding.dtype},
              {"shape", s.binding.shape},
              {"extent", s.extent ? Json(*s.extent) : Json(nullptr)},
              {"slices", s.binding.slices.size()},
              {"tiles", s.tiles}};
  if (s.run_output_offset) out["run_output_offset"] = *s.run_output_offset;
  return out;
}

Json host_json(const HostExchange& exchange) {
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
  // Pages reuse record_json's rendering of the same exchange, so their form matches the record
  // output. Calls carry counts of slices and batches, not their contents.
  return {{"startup_mark", exchange.startup_mark},     {"command_page", exchange.command_page},
          {"command_offset", exchange.command_offset}, {"pages", record_json(exchange)["pages"]},
          {"attach_order", exchange.attach_order},     {"calls", calls}};
}

Json plan_json(const PlanSummary& s) {
  // An empty tally is written as an explicit empty object, so steps_by_kind always holds an
  // object.
  return {{"physical_tile", s.plan.physical_tile},
          {"steps", s.plan.steps.size()},
          {"steps_by_kind", s.steps_by_kind.empty() ? Json::object() : Json(s.steps_by_kind)},
          {"exchange_activities", s.exchange_activities}};
}

template <class T, class ToJson>
Json json_list(const std::vector<T>& values, ToJson to_json) {
  Json out = Json::array();
  for (const T& value : values) out.push_back(to_json(value));
  return out;
}

// Formats numbers as a bracketed list: {1, 10} gives "[1, 10]" and an empty vector gives "[]".
template <class T>
std::string list_text(const std::vector<T>& values) {
  std::string out;
  for (const auto& value : values) out += (out.empty() ? "" : ", ") + std::to_string(value);
  return "[" + out + "]";
}

// Prints one header line with the count, then one line per binding. Tile sets are printed as runs
// by runs_text.
void binding_lines(std::ostringstream& os, const char* title,
                   const std::vector<BindingSummary>& bindings) {
  os << title << ": " << bindings.size() << "\n";
  for (const BindingSummary& s : bindings) {
    os << "  " << quoted(s.binding.name) << " " << vyr_package::shown_text(s.binding.dtype) << " "
       << list_text(s.binding.shape) << ", extent "
       << (s.extent ? std::to_string(*s.extent) + " bytes" : "overflows") << ", "
       << s.binding.slices.size() << " slices on tiles " << runs_text(s.tiles);
    if (s.run_output_offset) os << ", at run output offset " << *s.run_output_offset;
    os << "\n";
  }
}

// Prints the exchange's layout line, then one line per page and one per call, giving the same
// counts as host_json.
void host_lines(std::ostringstream& os, const HostExchange& h) {
  os << "host exchange: " << h.pages.size() << " pages, attach order " << list_text(h.attach_order)
     << ", command word in page " << h.command_page << " at offset " << h.command_offset
     << ", startup mark " << h.startup_mark << "\n";
  // Pages print by their own index field, not by their position in the list.
  for (const HostPage& p : h.pages) os << "  page " << p.index << ": " << p.size << " bytes\n";
  for (const HostCall& c : h.calls) {
    os << "  call " << quoted(c.name) << ": command " << c.command << ", phases " << c.phases
       << ", " << c.invocations << " invocations, " << c.inputs.size() << " input slices in "
       << c.input_batch_ends.size() << " batches, " << c.outputs.size() << " output slices in "
       << c.output_batch_ends.size() << " batches\n";
  }
}

}  // namespace

// The result holds the view by reference, so the PackageView passed in must outlive it and
// anything built from it.
InspectedPackage inspect_package(const PackageView& package) {
  return {.view = package, .summary = summarize(package)};
}

// Numbers are JSON numbers, addresses too: hexadecimal is for the text. A region that belongs to
// no tile has a null tile.
Json sections_json(const InspectedPackage& package, const InspectSections& sections) {
  const PackageSummary& s = package.summary;
  const Application& app = s.app;
  Json out = Json::object();
  if (sections.header) {
    // Schema and target come from the library's constants, not from the package that was read.
    out["schema_version"] = kPackageSchemaVersion;
    out["target"] = kPackageTarget;
    out["compiler_version"] = app.compiler_version;
    out["entry_points"] = json_list(app.entry_points, [](const EntryPoint& e) {
      return Json{{"name", e.name}, {"command", e.command}, {"external_syncs", e.external_syncs}};
    });
    out["device_config_writes"] =
        json_list(app.device_config_writes, [](const DeviceConfigWrite& w) {
          return Json{{"offset", w.offset}, {"value", w.value}};
        });
  }
  if (sections.tiles) {
    out["tiles"] = Json::array();
    // Index i addresses both lists, so summary tile i must describe view tile i.
    for (std::size_t i = 0; i < s.tiles.size(); ++i)
      out["tiles"].push_back(tile_json(package.view.tiles()[i], s.tiles[i]));
  }
  if (sections.tensors) {
    out["inputs"] = json_list(s.inputs, binding_json);
    out["outputs"] = json_list(s.outputs, binding_json);
    out["weights"] = json_list(s.weights, binding_json);
  }
  if (sections.host) out["host_exchange"] = host_json(app.host_exchange);
  if (sections.profile) out["profile_tiles"] = json_list(s.plans, plan_json);
  if (sections.debug) {
    out["debug_symbols"] = json_list(app.debug_symbols, [](const DebugSymbol& d) {
      return Json{{"name", d.name}, {"address", d.address}};
    });
    out["debug_regions"] = json_list(app.debug_regions, [](const DebugRegion& r) {
      // A region on kUnboundDebugRegionTile gets a null tile, matching "any" in the text form.
      return Json{{"name", r.name},
                  {"physical_tile",
                   r.physical_tile == kUnboundDebugRegionTile ? Json() : Json(r.physical_tile)},
                  {"address", r.address},
                  {"size", r.size}};
    });
  }
  return out;
}

namespace {

void header_lines(std::ostringstream& os, const Application& app) {
  os << "compiler version: " << shown_text(app.compiler_version) << "\n";
  os << "header: schema version " << kPackageSchemaVersion << ", target " << kPackageTarget << "\n";
  os << "entry points: " << app.entry_points.size() << "\n";
  for (const EntryPoint& e : app.entry_points) {
    os << "  " << quoted(e.name) << ": command " << e.command << ", external syncs "
       << e.external_syncs << "\n";
  }
  os << "device config writes: " << app.device_config_writes.size() << "\n";
  for (const DeviceConfigWrite& w : app.device_config_writes) {
    // Offsets and values print in hex here, while the JSON keeps them as numbers.
    os << "  " << hex(w.offset) << " = " << hex(w.value) << "\n";
  }
}

// Right-aligned in `width` columns.
std::string column(const std::string& text, std::size_t width) {
  // Text at or over the width is returned whole, not cut, so it widens the row. column("#", 4)
  // gives three spaces then "#".
  return text.size() >= width ? text : std::string(width - text.size(), ' ') + text;
}

// As readelf -l lists program headers: one row per segment.
void tile_lines(std::ostringstream& os, const InspectedPackage& package) {
  const std::vector<TileSummary>& tiles = package.summary.tiles;
  os << "tiles: " << tiles.size() << "\n";
  // Uses the same shared index as sections_json: each summary tile and view tile must correspond.
  for (std::size_t tile_index = 0; tile_index < tiles.size(); ++tile_index) {
    const TileSummary& t = tiles[tile_index];
    const TileView& tile = package.view.tiles()[tile_index];
    os << "  tile " << t.physical_tile << ": " << t.segments << " segments, " << t.data_bytes
       << " data bytes";
    if (t.geometry) {
      os << ", load base " << hex(t.geometry->load_base) << ", image " << t.geometry->image_size
         << " bytes";
    }
    os << ", entry " << hex(tile.entry_point) << ", command " << hex(tile.command_address)
       << ", diagnostic " << hex(tile.diagnostic_address) << "\n";
    // A tile without segments gets its summary line but no table header.
    if (tile.segments.empty()) continue;
    os << "    " << column("#", 4) << column("address", 10) << column("end", 10)
       << column("memory", 10) << column("data", 10) << column("flags", 12) << "\n";
    for (std::size_t i = 0; i < tile.segments.size(); ++i) {
      const SegmentView& segment = tile.segments[i];
      // The end column is address plus memory size, summed in 64 bits so it cannot wrap in the
      // address's own width. Address 4096 with memory size 512 gives end 4608.
      os << "    " << column(std::to_string(i), 4) << column(hex(segment.address), 10)
         << column(hex(std::uint64_t{segment.address} + segment.memory_size), 10)
         << column(std::to_string(segment.memory_size), 10)
         << column(std::to_string(segment.data.size()), 10) << column(hex(segment.flags), 12)
         << "\n";
    }
  }
}

void plan_lines(std::ostringstream& os, const std::vector<PlanSummary>& plans) {
  os << "profiling plans: " << plans.size() << "\n";
  for (const PlanSummary& p : plans) {
    os << "  tile " << p.plan.physical_tile << ": " << p.plan.steps.size() << " steps";
    // Each kind prints as "<count> <kind>", in the order steps_by_kind holds them.
    for (const auto& [kind, count] : p.steps_by_kind) os << ", " << count << " " << kind;
    os << ", " << p.exchange_activities << " exchange activities\n";
  }
}

void debug_lines(std::ostringstream& os, const Application& app) {
  os << "debug map: " << app.debug_symbols.size() << " symbols, " << app.debug_regions.size()
     << " regions\n";
  for (const DebugSymbol& sym : app.debug_symbols) {
    os << "  symbol " << quoted(sym.name) << " at " << hex(sym.address) << "\n";
  }
  for (const DebugRegion& r : app.debug_regions) {
    os << "  region " << quoted(r.name) << " on tile "
       << (r.physical_tile == kUnboundDebugRegionTile ? "any" : std::to_string(r.physical_tile))
       << " at " << hex(r.address) << ", " << r.size << " bytes\n";
  }
}

}  // namespace

// Sections always come out in this fixed order, and sections that are not selected print nothing.
std::string sections_text(const InspectedPackage& package, const InspectSections& sections) {
  const PackageSummary& s = package.summary;
  std::ostringstream os;
  if (sections.header) header_lines(os, s.app);
  if (sections.tiles) tile_lines(os, package);
  if (sections.tensors) {
    binding_lines(os, "inputs", s.inputs);
    binding_lines(os, "outputs", s.outputs);
    binding_lines(os, "weights", s.weights);
  }
  if (sections.host) host_lines(os, s.app.host_exchange);
  if (sections.profile) plan_lines(os, s.plans);
  if (sections.debug) debug_lines(os, s.app);
  return os.str();
}

// Wraps shown_text's rendering of the name in double quotes, so abc becomes "abc".
std::string quoted(const std::string& text) {
  // Appending, not "literal" + string: g++ 12 at -O3 flags the latter with a false -Wrestrict.
  std::string out = "\"";
  out += shown_text(text);
  out += '"';
  return out;
}

}  // namespace vyr_tool
