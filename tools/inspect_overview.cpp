// The summary `inspect` prints without selectors: a bounded number of lines for any package, so
// that 1,472 tiles or 100,000 bindings still fit one screen.

#include <algorithm>
#include <sstream>

#include "inspect.hpp"
#include "number_runs.hpp"
#include "text_format.hpp"
#include "vyr_package/terminal_text.hpp"

namespace vyr_tool {

using namespace vyr_package;

namespace {

// These cap how many of the largest bindings and how many entry point names the overview lists,
// keeping its length bounded however big the package is.
constexpr std::size_t kLargestShown = 5;
constexpr std::size_t kNamesShown = 5;

// The first `count` items by `size`, largest first, ties in package order.
template <class T, class Size>
std::vector<const T*> largest(const std::vector<T>& items, Size size, std::size_t count) {
  // Collects pointers to the items, partially sorts only the first `count` of them and drops the
  // rest. Ties break on address, which within one vector is package order. Sizes 4, 9, 9, 1 with
  // count 3 give items 1, 2, 0. The pointers refer into `items`, which must outlive the result.
  std::vector<const T*> order;
  for (const T& item : items) order.push_back(&item);
  const std::size_t shown = std::min(count, order.size());
  std::partial_sort(
      order.begin(), order.begin() + static_cast<std::ptrdiff_t>(shown), order.end(),
      [&](const T* x, const T* y) { return size(*x) != size(*y) ? size(*x) > size(*y) : x < y; });
  order.resize(shown);
  return order;
}

// Pairs a binding's summary with its kind word. It points into the PackageSummary, which must
// outlive it.
struct KindedBinding {
  const char* kind;
  const BindingSummary* summary;
};

// Lists inputs, then outputs, then weights, so among equal extents largest() ranks inputs first.
std::vector<KindedBinding> every_binding(const PackageSummary& s) {
  std::vector<KindedBinding> all;
  for (const auto& [kind, list] : {std::pair{"input", &s.inputs}, std::pair{"output", &s.outputs},
                                   std::pair{"weight", &s.weights}}) {
    for (const BindingSummary& b : *list) all.push_back({kind, &b});
  }
  return all;
}

// A binding whose extent overflowed ranks as 0 bytes, falls last in largest(), and prints as 0
// bytes.
std::uint64_t extent_of(const KindedBinding& b) {
  return b.summary->extent.value_or(0);
}

// Gives the tile numbers in summary order, for runs_text and runs_json.
std::vector<std::uint32_t> tile_numbers(const PackageSummary& s) {
  std::vector<std::uint32_t> numbers;
  for (const TileSummary& t : s.tiles) numbers.push_back(t.physical_tile);
  return numbers;
}

std::vector<std::uint32_t> planned_tiles(const PackageSummary& s) {
  std::vector<std::uint32_t> numbers;
  for (const PlanSummary& p : s.plans) numbers.push_back(p.plan.physical_tile);
  return numbers;
}

// Each run from number_runs becomes a two-element array [first, last].
Json runs_json(const std::vector<std::uint32_t>& numbers) {
  Json out = Json::array();
  for (const auto& [first, last] : number_runs(numbers)) out.push_back({first, last});
  return out;
}

}  // namespace

std::string overview_text(const PackageSummary& s) {
  const Application& app = s.app;
  std::ostringstream os;
  os << "compiler version: " << shown_text(app.compiler_version) << "\n";
  os << "header: schema version " << kPackageSchemaVersion << ", target " << kPackageTarget << "\n";
  const PackageTotals& totals = s.totals;
  const auto numbers = tile_numbers(s);
  os << "tiles: " << s.tiles.size() << " (" << runs_text(numbers) << "), " << totals.segments
     << " segments, " << totals.data_bytes << " data bytes, " << totals.image_bytes
     << " image bytes\n";
  // Picks the three largest tile images. A tile without geometry counts as 0 bytes, so it ranks
  // last and prints 0.
  const auto images = largest(
      s.tiles, [](const TileSummary& t) { return t.geometry ? t.geometry->image_size : 0u; }, 3);
  // The list is empty only when the package has no tiles.
  if (!images.empty()) {
    os << "  largest images:";
    for (std::size_t i = 0; i < images.size(); ++i)
      os << (i == 0 ? " " : ", ") << "tile " << images[i]->physical_tile << " "
         << (images[i]->geometry ? images[i]->geometry->image_size : 0) << " bytes";
    os << "\n";
  }
  os << "bindings: " << s.inputs.size() << " inputs (" << bytes_text(totals.input_bytes) << "), "
     << s.outputs.size() << " outputs (" << bytes_text(totals.output_bytes) << "), "
     << s.weights.size() << " weights (" << bytes_text(totals.weight_bytes) << ")\n";
  // Kept in a named vector because largest() returns pointers into it. A temporary in the loop
  // header would be gone before the loop body reads them.
  const std::vector<KindedBinding> bindings = every_binding(s);
  for (const KindedBinding* b : largest(bindings, extent_of, kLargestShown)) {
    const Binding& binding = b->summary->binding;
    os << "  " << b->kind << " " << quoted(binding.name) << " " << shown_text(binding.dtype) << " "
       << list_text(binding.shape) << ", " << extent_of(*b) << " bytes, " << binding.slices.size()
       << " slices on tiles " << runs_text(b->summary->tiles, 4) << "\n";
  }
  const HostExchange& h = app.host_exchange;
  os << "host exchange: " << h.pages.size() << " pages (" << bytes_text(totals.host_page_bytes)
     << "), " << h.calls.size() << " calls, " << totals.host_slices << " slices\n";
  os << "entry points: " << app.entry_points.size();
  // Prints at most kNamesShown names, then ", ..." when more exist: seven entry points print five
  // names and the ellipsis.
  for (std::size_t i = 0; i < app.entry_points.size() && i < kNamesShown; ++i)
    os << (i == 0 ? ": " : ", ") << quoted(app.entry_points[i].name);
  if (app.entry_points.size() > kNamesShown) os << ", ...";
  os << "\ndevice config writes: " << app.device_config_writes.size() << "\n";
  const std::vector<std::uint32_t> planned = planned_tiles(s);
  os << "profiling plans: " << s.plans.size();
  // The tile runs are printed only when some tile has a plan.
  if (!planned.empty()) os << " (tiles " << runs_text(planned) << ")";
  os << ", " << totals.profile_steps << " steps";
  for (const auto& [kind, count] : totals.steps_by_kind) os << ", " << count << " " << kind;
  os << ", " << totals.exchange_activities << " exchange activities\n";
  os << "debug map: " << app.debug_symbols.size() << " symbols, " << app.debug_regions.size()
     << " regions\n";
  // Ends by naming the selectors that show each section in full.
  os << "more: --header --tiles --tensors --host --profile --debug, or --all\n";
  return os.str();
}

// Makes the same selection as the text, but as counts and runs. The largest images, per-kind byte
// totals, host page bytes and slices, and steps by kind appear only in the text.
Json overview_json(const PackageSummary& s) {
  const Application& app = s.app;
  const PackageTotals& totals = s.totals;
  Json largest_bindings = Json::array();
  const std::vector<KindedBinding> bindings = every_binding(s);
  // Picks the same five bindings, in the same order, as the text form.
  for (const KindedBinding* b : largest(bindings, extent_of, kLargestShown)) {
    largest_bindings.push_back(
        {{"kind", b->kind}, {"name", b->summary->binding.name}, {"extent", extent_of(*b)}});
  }
  return {{"schema_version", kPackageSchemaVersion},
          {"target", kPackageTarget},
          {"compiler_version", app.compiler_version},
          {"tiles",
           {{"count", s.tiles.size()},
            {"runs", runs_json(tile_numbers(s))},
            {"segments", totals.segments},
            {"data_bytes", totals.data_bytes},
            {"image_bytes", totals.image_bytes}}},
          {"bindings",
           {{"inputs", s.inputs.size()},
            {"outputs", s.outputs.size()},
            {"weights", s.weights.size()},
            {"largest", largest_bindings}}},
          {"host_exchange",
           {{"pages", app.host_exchange.pages.size()}, {"calls", app.host_exchange.calls.size()}}},
          {"entry_points", app.entry_points.size()},
          {"device_config_writes", app.device_config_writes.size()},
          {"profile_tiles",
           {{"count", s.plans.size()},
            {"runs", runs_json(planned_tiles(s))},
            {"steps", totals.profile_steps}}},
          {"debug_symbols", app.debug_symbols.size()},
          {"debug_regions", app.debug_regions.size()}};
}

}  // namespace vyr_tool
