#pragma once

// Membership, lookup and duplicate detection over keys gathered once from a list: a sorted vector
// of (key, position) pairs searched by bisection. Its worst case is its average for any keys,
// chosen ones included (there is no hash to collide), it needs nothing beyond the standard
// library, and it is contiguous, so lookups stay in the processor's caches longer than those of a
// node-based hash table.

#include <algorithm>
#include <cstddef>
#include <optional>
#include <span>
#include <type_traits>
#include <utility>
#include <vector>

namespace vyr_package::detail {

template <class Key>
class KeyPositions {
 public:
  explicit KeyPositions(std::span<const Key> keys) : count_(keys.size()) {
    entries_.reserve(keys.size());
    for (std::size_t i = 0; i < keys.size(); ++i) entries_.emplace_back(keys[i], i);
    std::sort(entries_.begin(), entries_.end());
  }

  bool contains(const Key& key) const { return last_position(key).has_value(); }

  // Where `key` last occurs in the list.
  std::optional<std::size_t> last_position(const Key& key) const {
    const auto after = std::upper_bound(
        entries_.begin(), entries_.end(), key,
        [](const Key& wanted, const Entry& entry) { return wanted < entry.first; });
    if (after == entries_.begin() || std::prev(after)->first != key) return std::nullopt;
    return std::prev(after)->second;
  }

  // The position of the first key equal to an earlier one, or the key count when all differ.
  // Equal keys sit together, ordered by position, so each one after the first of its run repeats.
  std::size_t first_repeat() const {
    std::size_t first = count_;
    for (std::size_t i = 1; i < entries_.size(); ++i) {
      if (entries_[i].first == entries_[i - 1].first) first = std::min(first, entries_[i].second);
    }
    return first;
  }

 private:
  using Entry = std::pair<Key, std::size_t>;
  std::vector<Entry> entries_;
  std::size_t count_;
};

// The keys `key_of` gives for each item of `items`, in order.
template <class Item, class KeyOf>
auto keys_of(std::span<const Item> items, KeyOf key_of) {
  std::vector<std::invoke_result_t<KeyOf, const Item&>> keys;
  keys.reserve(items.size());
  for (const Item& item : items) keys.push_back(key_of(item));
  return keys;
}

template <class Item, class KeyOf>
auto keys_of(const std::vector<Item>& items, KeyOf key_of) {
  return keys_of(std::span<const Item>(items), key_of);
}

}  // namespace vyr_package::detail
