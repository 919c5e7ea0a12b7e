// Folded stacks of a report, for flame graphs.

#include <map>
#include <ostream>
#include <string>

#include "vyr_package/report_summary.hpp"
#include "vyr_package/report_timeline.hpp"

namespace vyr_package {

namespace {

// A frame that the folded format reads back as one: ';' separates frames and a line break ends
// the stack, so neither may appear inside one.
std::string frame(std::string_view name, std::string_view if_empty) {
  if (name.empty()) return std::string(if_empty);
  std::string text(name);
  for (char& c : text) {
    if (c == ';') c = ':';
    if (c == '\n' || c == '\r') c = ' ';
  }
  return text;
}

}  // namespace

void write_report_folded(const ProfileReport& report, std::ostream& out) {
  for (const TileProfile& tile : report.tiles) {
    std::map<std::pair<std::string_view, std::string_view>, std::uint64_t> stacks;
    for (const CycleSample& sample : tile.samples) {
      stacks[{sample.step.operation, sample.step.kernel}] +=
          cycles_between(sample.start_cycle, sample.end_cycle);
    }
    for (const auto& [stack, cycles] : stacks) {
      out << "tile " << tile.physical_tile << ';' << frame(stack.first, "(no operation)") << ';'
          << frame(stack.second, "(no kernel)") << ' ' << cycles << '\n';
    }
  }
}

}  // namespace vyr_package
