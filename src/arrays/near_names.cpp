// Suggestions for a mistyped name: the candidates within a few edits of it, or holding it whole.

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "vyr_package/tensors.hpp"

namespace vyr_package {

namespace {

// More edits than this make another name, not a misspelling; the bound also caps the work a long
// name costs, which a hostile package could otherwise make quadratic in its length.
constexpr std::size_t kMostEdits = 8;

// Levenshtein distance, or nothing when it exceeds `bound`. Only the cells within `bound` of the
// diagonal can stay within it, so the table is a band: O(length × bound) per candidate.
std::optional<std::size_t> edit_distance(std::string_view a, std::string_view b,
                                         std::size_t bound) {
  const std::size_t length_gap = a.size() > b.size() ? a.size() - b.size() : b.size() - a.size();
  if (length_gap > bound) return std::nullopt;
  const std::size_t beyond = bound + 1;  // any distance past the bound, saturated
  std::vector<std::size_t> row(b.size() + 1, beyond);
  for (std::size_t j = 0; j <= std::min(b.size(), bound); ++j) row[j] = j;
  for (std::size_t i = 1; i <= a.size(); ++i) {
    const std::size_t first = i > bound ? i - bound : 1;
    const std::size_t last = std::min(b.size(), i + bound);
    std::size_t diagonal = row[first - 1];
    row[first - 1] = first == 1 ? std::min(i, beyond) : beyond;
    std::size_t least = row[first - 1];
    for (std::size_t j = first; j <= last; ++j) {
      const std::size_t replaced = diagonal + (a[i - 1] == b[j - 1] ? 0 : 1);
      diagonal = row[j];
      row[j] = std::min({replaced, row[j] + 1, row[j - 1] + 1, beyond});
      least = std::min(least, row[j]);
    }
    if (least > bound) return std::nullopt;  // every alignment is already past the bound
  }
  if (row[b.size()] > bound) return std::nullopt;
  return row[b.size()];
}

}  // namespace

std::vector<std::string> near_names(std::string_view name,
                                    std::span<const std::string_view> candidates,
                                    std::size_t limit) {
  // A third of the name's characters, at least two: "conv1.w" finds "conv1.b" and "conv_1.w".
  const std::size_t bound = std::clamp<std::size_t>(name.size() / 3, 2, kMostEdits);
  // Boyer-Moore finds the name inside a candidate in time linear in both, whatever they hold.
  const std::boyer_moore_searcher inside(name.begin(), name.end());
  std::vector<std::pair<std::size_t, std::string_view>> ranked;
  for (const std::string_view candidate : candidates) {
    if (auto distance = edit_distance(name, candidate, bound)) {
      ranked.emplace_back(*distance, candidate);
    } else if (!name.empty() && candidate.size() > name.size() &&
               std::search(candidate.begin(), candidate.end(), inside) != candidate.end()) {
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
