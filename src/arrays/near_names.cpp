// Suggestions for a mistyped name: the candidates within a few edits of it.

#include <algorithm>
#include <string>
#include <vector>

#include "vyr_package/tensors.hpp"

namespace vyr_package {

namespace {

// Levenshtein distance, or nothing when it exceeds `bound` (checked cheaply from the lengths
// first, so a long candidate costs nothing).
std::optional<std::size_t> edit_distance(std::string_view a, std::string_view b,
                                         std::size_t bound) {
  const std::size_t length_gap = a.size() > b.size() ? a.size() - b.size() : b.size() - a.size();
  if (length_gap > bound) return std::nullopt;
  std::vector<std::size_t> row(b.size() + 1);
  for (std::size_t j = 0; j <= b.size(); ++j) row[j] = j;
  for (std::size_t i = 1; i <= a.size(); ++i) {
    std::size_t diagonal = row[0];
    row[0] = i;
    for (std::size_t j = 1; j <= b.size(); ++j) {
      const std::size_t replaced = diagonal + (a[i - 1] == b[j - 1] ? 0 : 1);
      diagonal = row[j];
      row[j] = std::min({replaced, row[j] + 1, row[j - 1] + 1});
    }
  }
  if (row[b.size()] > bound) return std::nullopt;
  return row[b.size()];
}

}  // namespace

std::vector<std::string> near_names(std::string_view name,
                                    std::span<const std::string_view> candidates,
                                    std::size_t limit) {
  // A third of the name's characters, at least two: "conv1.w" finds "conv1.b" and "conv_1.w".
  const std::size_t bound = std::max<std::size_t>(2, name.size() / 3);
  std::vector<std::pair<std::size_t, std::string_view>> ranked;
  for (const std::string_view candidate : candidates) {
    if (auto distance = edit_distance(name, candidate, bound)) {
      ranked.emplace_back(*distance, candidate);
    } else if (!name.empty() && candidate.find(name) != std::string_view::npos) {
      // The name whole inside a longer one ("w" in "conv1.w") ranks after every close spelling.
      ranked.emplace_back(bound + 1 + candidate.size() - name.size(), candidate);
    }
  }
  std::sort(ranked.begin(), ranked.end());
  std::vector<std::string> nearest;
  for (std::size_t i = 0; i < ranked.size() && i < limit; ++i)
    nearest.emplace_back(ranked[i].second);
  return nearest;
}

}  // namespace vyr_package
