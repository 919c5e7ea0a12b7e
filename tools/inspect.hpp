#pragma once

#include <cstdint>
#include <string>

#include "json_output.hpp"
#include "vyr_package/package_summary.hpp"
#include "vyr_package/view.hpp"

namespace vyr_tool {

// What `inspect` shows of a package: the library's summary of it, and the view, whose tiles'
// segments the tile tables list. It refers into the view.
struct InspectedPackage {
  const vyr_package::PackageView& view;
  vyr_package::PackageSummary summary;
};

// The parts of a package `inspect` shows, as readelf's selectors choose them.
struct InspectSections {
  bool header = false;   // schema, target, compiler version, entry points, config writes
  bool tiles = false;    // per tile, a table of its segments
  bool tensors = false;  // inputs, outputs, weights
  bool host = false;     // the host exchange
  bool profile = false;  // profiling plans
  bool debug = false;    // debug symbols and regions

  bool any() const { return header || tiles || tensors || host || profile || debug; }
  static InspectSections all() { return {true, true, true, true, true, true}; }
};

InspectedPackage inspect_package(const vyr_package::PackageView& package);
// The chosen sections, in the order above.
Json sections_json(const InspectedPackage& package, const InspectSections& sections);
std::string sections_text(const InspectedPackage& package, const InspectSections& sections);
// What fits one screen for any package: counts, totals, tile numbers as ranges, the largest
// items, and the selectors that show more.
Json overview_json(const vyr_package::PackageSummary& summary);
std::string overview_text(const vyr_package::PackageSummary& summary);

// Names quoted, with whatever could mislead a terminal escaped.
std::string quoted(const std::string& text);

}  // namespace vyr_tool
