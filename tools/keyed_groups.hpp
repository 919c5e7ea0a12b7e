#pragma once

// Items grouped by a key (a tile number, say), each key's items found by bisection in one sorted
// vector. Its worst case is its average for any keys, chosen ones included: there is no hash to
// collide, as in the library's own lookups.

#include <algorithm>
#include <span>
#include <utility>
#include <vector>

namespace vyr_tool {

template <class Key, class Item>
class KeyedGroups {
 public:
  using Entry = std::pair<Key, Item>;

  // Each key's items keep the order they have in `entries`.
  explicit KeyedGroups(std::vector<Entry> entries) : entries_(std::move(entries)) {
    std::stable_sort(entries_.begin(), entries_.end(),
                     [](const Entry& a, const Entry& b) { return a.first < b.first; });
  }

  // The items of `key`, in their original order; empty when it has none.
  std::span<const Entry> of(const Key& key) const {
    const auto first = std::lower_bound(
        entries_.begin(), entries_.end(), key,
        [](const Entry& entry, const Key& wanted) { return entry.first < wanted; });
    const auto last = std::upper_bound(
        first, entries_.end(), key,
        [](const Key& wanted, const Entry& entry) { return wanted < entry.first; });
    return {first, last};
  }

 private:
  std::vector<Entry> entries_;
};

}  // namespace vyr_tool
