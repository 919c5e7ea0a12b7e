/*
 * Converts package records (applications, their tiles, bindings, host exchange and profile steps,
 * and profile reports) to ordered JSON and reads applications back from it. The writers build
 * arrays and objects field by field, in the same key order the readers use. Each reader function
 * wraps its object in an ObjectReader, reads the fields it knows, then calls finish(), which
 * rejects any key it did not ask for. Paths such as "tiles[0].segments[1].data" grow through
 * child() and list(), so every ToolError names the exact place. parse_json turns the parser's
 * failures into source:line:column messages.
 */
#include "json_form.hpp"

#include <charconv>
#include <concepts>
#include <functional>
#include <limits>
#include <unordered_set>

#include "tool_error.hpp"

namespace vyr_tool {

using namespace vyr_package;

namespace {

// An entry's position is its enum value: enumerator casts the matched index to the enum and
// step_kind_name indexes by it, so reordering the array changes which enumerator each name reads
// as.
constexpr std::string_view kStepKinds[] = {"Exchange", "Compute", "Synchronization", "Idle"};
// Indexed by ProfileExchangeActivity's kind in step_to_json and matched by enumerator on reading,
// so the order is the enum's order.
constexpr std::string_view kActivityKinds[] = {"Send", "Receive", "PartnerBusy"};

// Two lowercase digits per byte, high nibble first: {0x1f, 0xa0} gives "1fa0" and an empty vector
// gives "". parse_hex reads this form back.
std::string hex_blob(const std::vector<std::uint8_t>& bytes) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string text(bytes.size() * 2, '0');
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    text[2 * i] = kDigits[bytes[i] >> 4];
    text[2 * i + 1] = kDigits[bytes[i] & 0xf];
  }
  return text;
}

Json slices_to_json(const std::vector<RegionSlice>& slices) {
  Json out = Json::array();
  for (const RegionSlice& s : slices) {
    // Same four keys, in the same order, that read_slice accepts.
    out.push_back({{"tile", s.tile},
                   {"tile_address", s.tile_address},
                   {"file_offset", s.file_offset},
                   {"size", s.size}});
  }
  return out;
}

Json bindings_to_json(const std::vector<Binding>& bindings) {
  Json out = Json::array();
  for (const Binding& b : bindings) {
    out.push_back({{"name", b.name},
                   {"dtype", b.dtype},
                   {"shape", b.shape},
                   {"slices", slices_to_json(b.slices)}});
  }
  return out;
}

Json host_slices_to_json(const std::vector<HostSlice>& slices) {
  Json out = Json::array();
  for (const HostSlice& s : slices) {
    out.push_back({{"page", s.page},
                   {"page_offset", s.page_offset},
                   {"file_offset", s.file_offset},
                   {"size", s.size}});
  }
  return out;
}

// Calls are built first so that the returned object can embed them. The pages go through
// host_pages_to_json, the same writer used outside this namespace.
Json host_exchange_to_json(const HostExchange& exchange) {
  Json calls = Json::array();
  for (const HostCall& call : exchange.calls) {
    calls.push_back({{"name", call.name},
                     {"command", call.command},
                     {"phases", call.phases},
                     {"inputs", host_slices_to_json(call.inputs)},
                     {"outputs", host_slices_to_json(call.outputs)},
                     {"invocations", call.invocations},
                     {"input_batch_ends", call.input_batch_ends},
                     {"output_batch_ends", call.output_batch_ends}});
  }
  return {
      {"startup_mark", exchange.startup_mark},     {"command_page", exchange.command_page},
      {"command_offset", exchange.command_offset}, {"pages", host_pages_to_json(exchange.pages)},
      {"attach_order", exchange.attach_order},     {"calls", calls}};
}

// A strict view of one JSON object: every key read is remembered, and finish() refuses the rest.
class ObjectReader {
 public:
  // Checking the kind here lets every later read assume an object. An empty path stands for the
  // document root.
  ObjectReader(const Json& json, std::string path) : json_(json), path_(std::move(path)) {
    if (!json.is_object()) fail_here(path_, "expected an object");
  }

  // An absent key leaves `out` as it was, which is how callers keep defaults such as one
  // invocation.
  template <std::unsigned_integral T>
  void number(const char* key, T& out) {
    if (const Json* value = find(key)) out = parse_number<T>(*value, child(key));
  }

  void boolean(const char* key, bool& out) {
    if (const Json* value = find(key)) {
      if (!value->is_boolean()) fail_here(child(key), "expected true or false");
      out = value->get<bool>();
    }
  }

  void text(const char* key, std::string& out) {
    if (const Json* value = find(key)) {
      if (!value->is_string()) fail_here(child(key), "expected a string");
      out = value->get<std::string>();
    }
  }

  // The whole string must decode, or the read throws before `out` is touched.
  void blob(const char* key, std::vector<std::uint8_t>& out) {
    if (const Json* value = find(key)) out = parse_hex(*value, child(key));
  }

  // Each element goes through parse_number, so each one is range-checked against T separately.
  template <class T>
  void numbers(const char* key, std::vector<T>& out) {
    list(key, out, [](const Json& value, const std::string& path, T& element) {
      element = parse_number<T>(value, path);
    });
  }

  // Absent leaves `out` untouched; present replaces its contents entirely. Each element is
  // default-constructed by emplace_back before `read` fills it, so fields the element omits keep
  // their defaults. Element paths add the index, e.g. "tiles" then "tiles[2]".
  template <class T, class Read>
  void list(const char* key, std::vector<T>& out, Read read) {
    const Json* value = find(key);
    if (value == nullptr) return;
    if (!value->is_array()) fail_here(child(key), "expected an array");
    out.clear();
    out.reserve(value->size());
    for (std::size_t i = 0; i < value->size(); ++i) {
      read((*value)[i], child(key) + "[" + std::to_string(i) + "]", out.emplace_back());
    }
  }

  // Only a string equal to one of the names matches; a number or an unknown name fails with every
  // choice listed, e.g. "expected one of Send, Receive, PartnerBusy".
  template <class Enum, std::size_t N>
  void enumerator(const char* key, Enum& out, const std::string_view (&names)[N]) {
    const Json* value = find(key);
    if (value == nullptr) return;
    for (std::size_t i = 0; i < N; ++i) {
      if (value->is_string() && value->get<std::string>() == names[i]) {
        out = static_cast<Enum>(i);
        return;
      }
    }
    std::string choices;
    for (std::size_t i = 0; i < N; ++i) choices += (i ? ", " : "") + std::string(names[i]);
    fail_here(child(key), "expected one of " + choices);
  }

  // Marks the key as seen without checking its kind; the caller reads it with its own
  // ObjectReader, whose constructor does that check.
  const Json* object(const char* key) { return find(key); }
  // Builds dotted paths: "" and "tiles" give "tiles"; "tiles[0]" and "segments" give
  // "tiles[0].segments".
  std::string child(const char* key) const { return path_.empty() ? key : path_ + "." + key; }

  // Must come after every read, because only keys passed to find count as known.
  void finish() const {
    for (const auto& [key, value] : json_.items()) {
      if (!seen_.contains(key)) fail_here(child(key.c_str()), "unknown field");
    }
  }

  // Messages read "tiles[0].size: unknown field", or "top level: ..." for the root.
  [[noreturn]] static void fail_here(const std::string& path, const std::string& message) {
    throw ToolError((path.empty() ? std::string("top level") : path) + ": " + message);
  }

 private:
  // The key is recorded before the lookup, so a key asked for but absent is still known to
  // finish().
  const Json* find(const char* key) {
    seen_.insert(key);
    const auto it = json_.find(key);
    return it == json_.end() ? nullptr : &*it;
  }

  // Numbers are unsigned integers, or strings in "0x" hexadecimal for addresses.
  template <std::unsigned_integral T>
  static T parse_number(const Json& value, const std::string& path) {
    constexpr auto max = std::numeric_limits<T>::max();
    const std::string range = "expected an unsigned " + std::to_string(sizeof(T) * 8) +
                              "-bit number (0 to " + std::to_string(max) + ")";
    if (value.is_number_unsigned()) {
      const auto number = value.get<std::uint64_t>();
      if (number > max) fail_here(path, range);
      return static_cast<T>(number);
    }
    if (value.is_string()) {
      const std::string text = value.get<std::string>();
      std::uint64_t number = 0;
      // At least one digit must follow the prefix, so "0x" alone fails. from_chars does not take
      // the prefix itself, so parsing starts two characters in. The whole rest must parse and fit:
      // "0x1F" gives 31, while "0x12g" fails because parsing stops before 'g'.
      if (text.size() > 2 && (text.starts_with("0x") || text.starts_with("0X"))) {
        const auto [end, error] =
            std::from_chars(text.data() + 2, text.data() + text.size(), number, 16);
        if (error == std::errc() && end == text.data() + text.size() && number <= max) {
          return static_cast<T>(number);
        }
      }
    }
    fail_here(path, range);
  }

  // Each pair is parsed in its own two-character window, so upper and lower case both work: "1fA0"
  // gives {0x1f, 0xa0}. The offset in the error is the pair's start: "1fz0" reports offset 2, and
  // "1z" reports offset 0 because parsing stops after '1'.
  static std::vector<std::uint8_t> parse_hex(const Json& value, const std::string& path) {
    if (!value.is_string()) fail_here(path, "expected a string of hexadecimal byte pairs");
    const std::string text = value.get<std::string>();
    if (text.size() % 2 != 0) fail_here(path, "expected an even number of hexadecimal digits");
    std::vector<std::uint8_t> bytes(text.size() / 2);
    for (std::size_t i = 0; i < bytes.size(); ++i) {
      const auto [end, error] =
          std::from_chars(text.data() + 2 * i, text.data() + 2 * i + 2, bytes[i], 16);
      if (error != std::errc() || end != text.data() + 2 * i + 2) {
        fail_here(path, "invalid hexadecimal digit near offset " + std::to_string(2 * i));
      }
    }
    return bytes;
  }

  // A reference, so an ObjectReader must not outlive the JSON it reads.
  const Json& json_;
  std::string path_;
  // The keys requested so far, checked by finish().
  std::unordered_set<std::string> seen_;
};

void read_slice(const Json& json, const std::string& path, RegionSlice& out) {
  ObjectReader r(json, path);
  r.number("tile", out.tile);
  r.number("tile_address", out.tile_address);
  r.number("file_offset", out.file_offset);
  r.number("size", out.size);
  r.finish();
}

void read_binding(const Json& json, const std::string& path, Binding& out) {
  ObjectReader r(json, path);
  r.text("name", out.name);
  r.text("dtype", out.dtype);
  r.numbers("shape", out.shape);
  r.list("slices", out.slices, read_slice);
  r.finish();
}

void read_segment(const Json& json, const std::string& path, Segment& out) {
  ObjectReader r(json, path);
  r.number("address", out.address);
  r.number("memory_size", out.memory_size);
  r.blob("data", out.data);
  r.number("flags", out.flags);
  r.finish();
}

void read_tile(const Json& json, const std::string& path, TileImage& out) {
  ObjectReader r(json, path);
  r.number("physical_tile", out.physical_tile);
  r.number("entry_point", out.entry_point);
  r.number("command_address", out.command_address);
  r.number("diagnostic_address", out.diagnostic_address);
  r.list("segments", out.segments, read_segment);
  r.finish();
}

void read_host_slice(const Json& json, const std::string& path, HostSlice& out) {
  ObjectReader r(json, path);
  r.number("page", out.page);
  r.number("page_offset", out.page_offset);
  r.number("file_offset", out.file_offset);
  r.number("size", out.size);
  r.finish();
}

void read_host_call(const Json& json, const std::string& path, HostCall& out) {
  ObjectReader r(json, path);
  // Set before reading, so that an "invocations" key present in the JSON overwrites it.
  out.invocations = 1;  // as in the message, an absent count means one invocation
  r.text("name", out.name);
  r.number("command", out.command);
  r.number("phases", out.phases);
  r.list("inputs", out.inputs, read_host_slice);
  r.list("outputs", out.outputs, read_host_slice);
  r.number("invocations", out.invocations);
  r.numbers("input_batch_ends", out.input_batch_ends);
  r.numbers("output_batch_ends", out.output_batch_ends);
  r.finish();
}

void read_host_exchange(const Json& json, const std::string& path, HostExchange& out) {
  ObjectReader r(json, path);
  r.number("startup_mark", out.startup_mark);
  r.number("command_page", out.command_page);
  r.number("command_offset", out.command_offset);
  // Pages are small enough to read inline; the keys match host_pages_to_json.
  r.list("pages", out.pages, [](const Json& j, const std::string& p, HostPage& page) {
    ObjectReader pr(j, p);
    pr.number("index", page.index);
    pr.number("size", page.size);
    pr.finish();
  });
  r.numbers("attach_order", out.attach_order);
  r.list("calls", out.calls, read_host_call);
  r.finish();
}

void read_step(const Json& json, const std::string& path, ProfileStep& out) {
  ObjectReader r(json, path);
  r.number("local_index", out.local_index);
  r.number("phase", out.phase);
  r.number("epoch", out.epoch);
  r.text("operation", out.operation);
  // The name is turned into the enum by its position in kStepKinds.
  r.enumerator("kind", out.kind, kStepKinds);
  r.text("kernel", out.kernel);
  r.list("metadata", out.metadata, [](const Json& j, const std::string& p, ProfileMetadata& m) {
    ObjectReader mr(j, p);
    mr.text("name", m.name);
    mr.text("value", m.value);
    mr.finish();
  });
  // Each activity gets its own reader, so an unknown key is reported with the activity's index,
  // such as "exchange_activities[3].colour".
  r.list("exchange_activities", out.exchange_activities,
         [](const Json& j, const std::string& p, ProfileExchangeActivity& a) {
           ObjectReader ar(j, p);
           ar.number("fanout", a.fanout);
           ar.boolean("paired", a.paired);
           ar.enumerator("kind", a.kind, kActivityKinds);
           ar.number("start_cycle", a.start_cycle);
           ar.number("end_cycle", a.end_cycle);
           ar.finish();
         });
  r.number("exchange_event_cycles", out.exchange_event_cycles);
  r.finish();
}

}  // namespace

// Writes only index and size, the two keys read_host_exchange reads for each page.
Json host_pages_to_json(const std::vector<HostPage>& pages) {
  Json out = Json::array();
  for (const HostPage& page : pages) out.push_back({{"index", page.index}, {"size", page.size}});
  return out;
}

std::string_view step_kind_name(StepKind kind) {
  const auto index = static_cast<std::size_t>(kind);
  // An out-of-range kind prints as "unknown", a name enumerator would refuse when the JSON is read
  // back.
  return index < std::size(kStepKinds) ? kStepKinds[index] : "unknown";
}

// Json is ordered_json, so keys print in insertion order, the order read_step reads them.
Json step_to_json(const ProfileStep& step) {
  Json metadata = Json::array();
  for (const ProfileMetadata& m : step.metadata)
    metadata.push_back({{"name", m.name}, {"value", m.value}});
  Json activities = Json::array();
  for (const ProfileExchangeActivity& a : step.exchange_activities) {
    activities.push_back({{"fanout", a.fanout},
                          {"paired", a.paired},
                          {"kind", kActivityKinds[static_cast<std::size_t>(a.kind)]},
                          {"start_cycle", a.start_cycle},
                          {"end_cycle", a.end_cycle}});
  }
  return {{"local_index", step.local_index},
          {"phase", step.phase},
          {"epoch", step.epoch},
          {"operation", step.operation},
          {"kind", step_kind_name(step.kind)},
          {"kernel", step.kernel},
          {"metadata", metadata},
          {"exchange_activities", activities},
          {"exchange_event_cycles", step.exchange_event_cycles}};
}

// Each nested array is built before the final object. Segment bytes become hex text through
// hex_blob, which read_segment's blob reverses.
Json application_to_json(const Application& app) {
  Json tiles = Json::array();
  for (const TileImage& tile : app.tiles) {
    Json segments = Json::array();
    for (const Segment& s : tile.segments) {
      segments.push_back({{"address", s.address},
                          {"memory_size", s.memory_size},
                          {"data", hex_blob(s.data)},
                          {"flags", s.flags}});
    }
    tiles.push_back({{"physical_tile", tile.physical_tile},
                     {"entry_point", tile.entry_point},
                     {"command_address", tile.command_address},
                     {"diagnostic_address", tile.diagnostic_address},
                     {"segments", segments}});
  }
  Json entry_points = Json::array();
  for (const EntryPoint& e : app.entry_points) {
    entry_points.push_back(
        {{"name", e.name}, {"command", e.command}, {"external_syncs", e.external_syncs}});
  }
  Json config_writes = Json::array();
  for (const DeviceConfigWrite& w : app.device_config_writes) {
    config_writes.push_back({{"offset", w.offset}, {"value", w.value}});
  }
  Json plans = Json::array();
  for (const TileProfilePlan& plan : app.profile_tiles) {
    Json steps = Json::array();
    for (const ProfileStep& step : plan.steps) steps.push_back(step_to_json(step));
    plans.push_back({{"physical_tile", plan.physical_tile}, {"steps", steps}});
  }
  Json symbols = Json::array();
  for (const DebugSymbol& s : app.debug_symbols)
    symbols.push_back({{"name", s.name}, {"address", s.address}});
  Json regions = Json::array();
  for (const DebugRegion& r : app.debug_regions) {
    regions.push_back({{"physical_tile", r.physical_tile},
                       {"address", r.address},
                       {"size", r.size},
                       {"name", r.name}});
  }
  // The top-level keys mirror application_from_json; a key added here must be read there too, or
  // finish() will reject the written document.
  return {{"compiler_version", app.compiler_version},
          {"tiles", tiles},
          {"inputs", bindings_to_json(app.inputs)},
          {"outputs", bindings_to_json(app.outputs)},
          {"weights", bindings_to_json(app.weights)},
          {"host_exchange", host_exchange_to_json(app.host_exchange)},
          {"entry_points", entry_points},
          {"device_config_writes", config_writes},
          {"profile_tiles", plans},
          {"debug_symbols", symbols},
          {"debug_regions", regions}};
}

// Each sample embeds its step through step_to_json, so a step has the same shape in a report as in
// a package.
Json report_to_json(const ProfileReport& report) {
  Json tiles = Json::array();
  for (const TileProfile& tile : report.tiles) {
    Json samples = Json::array();
    for (const CycleSample& sample : tile.samples) {
      samples.push_back({{"step", step_to_json(sample.step)},
                         {"start_cycle", sample.start_cycle},
                         {"end_cycle", sample.end_cycle}});
    }
    tiles.push_back({{"physical_tile", tile.physical_tile}, {"samples", samples}});
  }
  return {{"clock_hz", report.clock_hz}, {"tiles", tiles}};
}

// Starts from a default Application, so any absent key keeps its default. The root reader has an
// empty path, so errors at this level read "top level".
Application application_from_json(const Json& json) {
  Application app;
  ObjectReader r(json, "");
  r.text("compiler_version", app.compiler_version);
  r.list("tiles", app.tiles, read_tile);
  r.list("inputs", app.inputs, read_binding);
  r.list("outputs", app.outputs, read_binding);
  r.list("weights", app.weights, read_binding);
  // host_exchange is read as a single object rather than a list, so it gets its own reader and its
  // own path prefix.
  if (const Json* exchange = r.object("host_exchange")) {
    read_host_exchange(*exchange, "host_exchange", app.host_exchange);
  }
  r.list("entry_points", app.entry_points, [](const Json& j, const std::string& p, EntryPoint& e) {
    ObjectReader er(j, p);
    er.text("name", e.name);
    er.number("command", e.command);
    er.number("external_syncs", e.external_syncs);
    er.finish();
  });
  r.list("device_config_writes", app.device_config_writes,
         [](const Json& j, const std::string& p, DeviceConfigWrite& w) {
           ObjectReader wr(j, p);
           wr.number("offset", w.offset);
           wr.number("value", w.value);
           wr.finish();
         });
  r.list("profile_tiles", app.profile_tiles,
         [](const Json& j, const std::string& p, TileProfilePlan& plan) {
           ObjectReader pr(j, p);
           pr.number("physical_tile", plan.physical_tile);
           pr.list("steps", plan.steps, read_step);
           pr.finish();
         });
  r.list("debug_symbols", app.debug_symbols,
         [](const Json& j, const std::string& p, DebugSymbol& s) {
           ObjectReader sr(j, p);
           sr.text("name", s.name);
           sr.number("address", s.address);
           sr.finish();
         });
  r.list("debug_regions", app.debug_regions,
         [](const Json& j, const std::string& p, DebugRegion& d) {
           ObjectReader dr(j, p);
           dr.number("physical_tile", d.physical_tile);
           dr.number("address", d.address);
           dr.number("size", d.size);
           dr.text("name", d.name);
           dr.finish();
         });
  // Runs last, after every known key has been asked for, so only truly unknown top-level keys
  // fail.
  r.finish();
  return app;
}

Json parse_json(std::string_view text, const std::string& source) {
  try {
    return Json::parse(text.begin(), text.end());
  } catch (const Json::parse_error& error) {
    // Turn the byte position into a line and column, which is what an editor jumps to.
    const std::size_t at = std::min<std::size_t>(error.byte == 0 ? 0 : error.byte - 1, text.size());
    std::size_t line = 1, column = 1;
    for (std::size_t i = 0; i < at; ++i) {
      if (text[i] == '\n') {
        ++line;
        column = 1;
      } else {
        ++column;
      }
    }
    std::string reason = error.what();
    // Drops whatever the library puts before "syntax error", since the file name and position are
    // given here instead; other messages are kept whole.
    if (const auto colon = reason.find("syntax error"); colon != std::string::npos) {
      reason = reason.substr(colon);
    }
    throw ToolError(source + ":" + std::to_string(line) + ":" + std::to_string(column) + ": " +
                    reason);
  }
}

}  // namespace vyr_tool
