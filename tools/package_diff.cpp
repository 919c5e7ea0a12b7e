/*
 * Compares two packages field by field and collects each difference as a path plus a kind of
 * change. Walk::compare recurses through described records by their field lists and compares byte
 * blobs by counting differing bytes. It compares lists of records by position or, for record types
 * listed in kIdentities, by an identity field, adding an Order entry when shared elements are
 * reordered. Both diff_packages overloads drive one Walk over Application's fields;
 * difference_text and difference_json render the results.
 */
#include "package_diff.hpp"

#include <algorithm>
#include <cstring>
#include <optional>
#include <span>
#include <tuple>
#include <type_traits>
#include <unordered_map>
#include <variant>

#include "package_facts.hpp"
#include "vyr_package/describe.hpp"

namespace vyr_tool {

using namespace vyr_package;
using Json = nlohmann::ordered_json;

namespace {

// An element's identity: a number or a name.
using Key = std::variant<std::uint64_t, std::string_view>;

// The field that names an element of each list matched by identity rather than by position.
constexpr auto kIdentities =
    std::make_tuple(&TileImage::physical_tile, &TileView::physical_tile,
                    &TileProfilePlan::physical_tile, &HostPage::index, &DeviceConfigWrite::offset,
                    &Binding::name, &HostCall::name, &EntryPoint::name);

// Recovers the record type from a pointer to member: &Binding::name yields Binding.
template <class Member>
struct RecordOf;
template <class Record, class Type>
struct RecordOf<Type Record::*> {
  using type = Record;
};

// The identity field of records of type T, or nullptr for records compared by position.
template <class T, std::size_t I = 0>
constexpr auto identity_field() {
  // The tuple is searched at compile time: the first member pointer whose record is T wins, and
  // running off the end yields nullptr, whose type marks T as compared by position.
  if constexpr (I == std::tuple_size_v<decltype(kIdentities)>) {
    return nullptr;
  } else if constexpr (std::is_same_v<typename RecordOf<std::remove_cv_t<
                                          std::tuple_element_t<I, decltype(kIdentities)>>>::type,
                                      T>) {
    return std::get<I>(kIdentities);
  } else {
    return identity_field<T, I + 1>();
  }
}

template <class T>
concept Identified = !std::is_null_pointer_v<decltype(identity_field<T>())>;

template <Identified T>
Key identity(const T& element) {
  // An integer identity becomes the uint64_t alternative, and a name becomes the string_view
  // alternative.
  return Key(element.*identity_field<T>());
}

// Offsets are shown as the hexadecimal numbers that people read them as.
template <class T>
constexpr bool kHexIdentity = std::is_same_v<T, DeviceConfigWrite>;

// Lists of records, owned (records) or not (a package view's tiles).
template <class T>
struct ListOf {
  using type = void;
};
template <class E>
struct ListOf<std::vector<E>> {
  using type = E;
};
template <class E>
struct ListOf<std::span<const E>> {
  using type = E;
};
template <class T>
using ElementOf = typename ListOf<T>::type;

// Only lists of described records are walked element by element; lists of plain values fall
// through to the final != comparison.
template <class T>
constexpr bool kRecordList = is_described_v<ElementOf<T>>;

// Byte blobs, copied into records or lying in a package's bytes.
template <class T>
constexpr bool kBytes = std::is_same_v<T, std::vector<std::uint8_t>> ||
                        std::is_same_v<T, std::span<const std::uint8_t>>;

std::string dumped(const Json& json) {
  // Invalid UTF-8 in a string is replaced during the dump instead of throwing.
  return json.dump(-1, ' ', false, Json::error_handler_t::replace);
}

// JSON, with a space after each comma in lists: [1, 10].
std::string display(const Json& json) {
  if (!json.is_array()) return dumped(json);
  std::string text = "[";
  for (std::size_t i = 0; i < json.size(); ++i) text += (i ? ", " : "") + display(json[i]);
  return text + "]";
}

template <class T>
Json value_json(const T& value) {
  if constexpr (std::is_enum_v<T>) {
    const std::string_view name = enum_name(value);
    // An enumerator without a name is shown as its underlying number, so an unknown value still
    // prints.
    return name.empty() ? Json(static_cast<std::underlying_type_t<T>>(value)) : Json(name);
  } else {
    return Json(value);
  }
}

template <bool Hex>
std::string key_text(const Key& key, std::size_t occurrence) {
  std::string text;
  if (const auto* number = std::get_if<std::uint64_t>(&key))
    text = Hex ? hex(*number) : std::to_string(*number);
  else
    text = dumped(Json(std::get<std::string_view>(key)));
  // A name that appears more than once is told apart by its occurrence, counted from 0.
  return occurrence == 0 ? text : text + "#" + std::to_string(occurrence);
}

Json key_json(const Key& key) {
  if (const auto* number = std::get_if<std::uint64_t>(&key)) return *number;
  return std::get<std::string_view>(key);
}

class Walk {
 public:
  explicit Walk(std::vector<Difference>& out) : out_(out) {}

  template <class T>
  void compare(const std::string& path, const T& a, const T& b) {
    // The order of dispatch matters: records recurse, blobs are counted, record lists are matched,
    // and anything else is compared with != and reported as a Value change. A top-level field
    // starts the path without a leading dot.
    if constexpr (is_described_v<T>) {
      for_each_field<T>([&](const auto& field) {
        compare(path.empty() ? std::string(field.name) : path + "." + std::string(field.name),
                a.*field.member, b.*field.member);
      });
    } else if constexpr (kBytes<T>) {
      compare_bytes(path, a, b);
    } else if constexpr (kRecordList<T>) {
      using E = ElementOf<T>;
      if constexpr (Identified<E>)
        compare_by_identity<E>(path, a, b);
      else
        compare_by_position<E>(path, a, b);
    } else if (a != b) {
      out_.push_back({path, Difference::Change::Value, value_json(a), value_json(b)});
    }
  }

 private:
  void only(const std::string& path, Difference::Change change) {
    out_.push_back({path, change, nullptr, nullptr});
  }

  template <class E>
  void compare_by_position(const std::string& path, std::span<const E> a, std::span<const E> b) {
    // Elements past the shorter list's length are reported one by one, by index, as only in A or
    // only in B.
    const std::size_t common = std::min(a.size(), b.size());
    for (std::size_t i = 0; i < common; ++i)
      compare(path + "[" + std::to_string(i) + "]", a[i], b[i]);
    for (std::size_t i = common; i < a.size(); ++i)
      only(path + "[" + std::to_string(i) + "]", Difference::Change::OnlyInA);
    for (std::size_t i = common; i < b.size(); ++i)
      only(path + "[" + std::to_string(i) + "]", Difference::Change::OnlyInB);
  }

  // Pairs the n-th element of A with a key with the n-th element of B with that key.
  template <class E>
  void compare_by_identity(const std::string& path, std::span<const E> a, std::span<const E> b) {
    // Each key in B keeps its positions in order, and the n-th occurrence of a key in A takes the
    // n-th of those positions. With A keyed [5, 5, 7] and B keyed [5, 7], A[0] pairs with B[0] and
    // A[2] with B[1], while A[1] is only in A.
    std::unordered_map<Key, std::vector<std::size_t>> in_b;
    for (std::size_t j = 0; j < b.size(); ++j) in_b[Key(identity(b[j]))].push_back(j);
    std::unordered_map<Key, std::size_t> seen_in_a;
    std::vector<bool> matched(b.size(), false);
    std::vector<std::pair<std::size_t, std::size_t>> pairs;  // (position in A, position in B)
    for (std::size_t i = 0; i < a.size(); ++i) {
      const Key key(identity(a[i]));
      const std::size_t occurrence = seen_in_a[key]++;
      const auto found = in_b.find(key);
      if (found != in_b.end() && occurrence < found->second.size()) {
        const std::size_t j = found->second[occurrence];
        matched[j] = true;
        pairs.emplace_back(i, j);
      }
    }
    // pairs is built in A's order, which lets the loop below consume it with a single cursor.
    report_order(path, a, b, pairs);
    std::size_t next_pair = 0;
    seen_in_a.clear();
    for (std::size_t i = 0; i < a.size(); ++i) {
      const Key key(identity(a[i]));
      // The path names the element by key and occurrence, as [7] or ["x"#1], not by position, so a
      // matched element gets the same path in both lists.
      const std::string element =
          path + "[" + key_text<kHexIdentity<E>>(key, seen_in_a[key]++) + "]";
      if (next_pair < pairs.size() && pairs[next_pair].first == i)
        compare(element, a[i], b[pairs[next_pair++].second]);
      else
        only(element, Difference::Change::OnlyInA);
    }
    std::unordered_map<Key, std::size_t> seen_in_b;
    for (std::size_t j = 0; j < b.size(); ++j) {
      const Key key(identity(b[j]));
      // Occurrences are counted over all of B, matched or not, so an unmatched element's #n gives
      // its place among B's elements with the same key.
      const std::size_t occurrence = seen_in_b[key]++;
      if (!matched[j])
        only(path + "[" + key_text<kHexIdentity<E>>(key, occurrence) + "]",
             Difference::Change::OnlyInB);
    }
  }

  // The elements both lists hold must also be in the same order, or the lists differ.
  template <class E>
  void report_order(const std::string& path, std::span<const E> a, std::span<const E> b,
                    std::vector<std::pair<std::size_t, std::size_t>> pairs) {
    const auto by_b = [](const auto& x, const auto& y) { return x.second < y.second; };
    // Pairs come in A's order, so rising B positions mean the order agrees. Otherwise keys are
    // listed in A's order, then in B's order. A keyed [1, 2] paired to B positions [1, 0] gives
    // [1, 2] and [2, 1].
    if (std::is_sorted(pairs.begin(), pairs.end(), by_b)) return;
    Json order_a = Json::array(), order_b = Json::array();
    for (const auto& [i, j] : pairs) order_a.push_back(key_json(Key(identity(a[i]))));
    // pairs was taken by value because this sort reorders it while the caller still needs A's
    // order.
    std::sort(pairs.begin(), pairs.end(), by_b);
    for (const auto& [i, j] : pairs) order_b.push_back(key_json(Key(identity(b[j]))));
    out_.push_back({path, Difference::Change::Order, order_a, order_b});
  }

  void compare_bytes(const std::string& path, std::span<const std::uint8_t> a,
                     std::span<const std::uint8_t> b) {
    const std::size_t common = std::min(a.size(), b.size());
    // Equal lengths and equal contents add no entry.
    if (a.size() == b.size() && (common == 0 || std::memcmp(a.data(), b.data(), common) == 0))
      return;
    // For a Bytes change, a and b hold the two lengths, not values, and both renderers read them
    // that way.
    Difference difference{path, Difference::Change::Bytes, a.size(), b.size()};
    difference.compared_bytes = std::max(a.size(), b.size());
    std::optional<std::uint64_t> first;
    const auto count = [&](std::size_t offset, std::uint8_t x, std::uint8_t y) {
      if (x == y) return;
      ++difference.differing_bytes;
      if (!first) first = offset;
    };
    // Whole chunks that agree are passed over at memcmp speed; only the others are counted.
    constexpr std::size_t kChunk = 4096;
    // The longer blob's tail is compared against zeros, so a byte beyond the shorter blob counts
    // as differing only when it is nonzero. A 10-byte blob against the same bytes plus 4 zeros
    // gives 0 of 14 differing.
    static constexpr std::uint8_t kZeros[kChunk] = {};
    for (std::size_t offset = 0; offset < common; offset += kChunk) {
      const std::size_t n = std::min(kChunk, common - offset);
      if (std::memcmp(a.data() + offset, b.data() + offset, n) == 0) continue;
      for (std::size_t k = 0; k < n; ++k) count(offset + k, a[offset + k], b[offset + k]);
    }
    const auto longer = a.size() > b.size() ? a : b;
    for (std::size_t offset = common; offset < longer.size(); offset += kChunk) {
      const std::size_t n = std::min(kChunk, longer.size() - offset);
      if (std::memcmp(longer.data() + offset, kZeros, n) == 0) continue;
      for (std::size_t k = 0; k < n; ++k) count(offset + k, longer[offset + k], 0);
    }
    // first_offset stays 0 when no byte differs, and the renderers then leave it out.
    difference.first_offset = first.value_or(0);
    out_.push_back(std::move(difference));
  }

  // Differences are appended in walk order to the caller's vector, which must outlive the Walk.
  std::vector<Difference>& out_;
};

}  // namespace

std::vector<Difference> diff_packages(const Application& a, const Application& b) {
  std::vector<Difference> differences;
  // An empty path makes each top-level field's name the start of its path.
  Walk(differences).compare("", a, b);
  return differences;
}

std::vector<Difference> diff_packages(const PackageView& a, const PackageView& b) {
  std::vector<Difference> differences;
  Walk walk(differences);
  // Application's field list drives the walk, and view_field reads the matching field from each
  // view, so the paths match those of two Applications.
  for_each_field<Application>([&](const auto& field) {
    walk.compare(std::string(field.name), view_field(a, field), view_field(b, field));
  });
  return differences;
}

std::string difference_text(const Difference& d) {
  std::string detail;
  switch (d.change) {
    case Difference::Change::Value:
      detail = display(d.a) + " -> " + display(d.b);
      break;
    case Difference::Change::Order:
      detail = "order " + display(d.a) + " -> " + display(d.b);
      break;
    case Difference::Change::OnlyInA:
      detail = "only in A";
      break;
    case Difference::Change::OnlyInB:
      detail = "only in B";
      break;
    case Difference::Change::Bytes: {
      const std::string counted =
          std::to_string(d.differing_bytes) + " of " + std::to_string(d.compared_bytes) +
          " bytes differ" +
          (d.differing_bytes > 0 ? ", first at offset " + hex(d.first_offset) : std::string());
      // Equal lengths give just the count. Different lengths lead with the length change, and when
      // only zero padding differs, that is said instead of "0 of N".
      detail = d.a == d.b ? counted
                          : "length " + dumped(d.a) + " -> " + dumped(d.b) + " bytes, " +
                                (d.differing_bytes > 0 ? counted : "the extra bytes are zero");
      break;
    }
  }
  return d.path + ": " + detail;
}

Json difference_json(const Difference& d) {
  // The names are indexed by the underlying value of Change, so their order has to follow the
  // values of the enumerators.
  static constexpr const char* kChanges[] = {"value", "bytes", "only_in_a", "only_in_b", "order"};
  Json json = {{"path", d.path}, {"change", kChanges[static_cast<int>(d.change)]}};
  if (d.change == Difference::Change::Bytes) {
    json["a_length"] = d.a;
    json["b_length"] = d.b;
    json["differing_bytes"] = d.differing_bytes;
    json["compared_bytes"] = d.compared_bytes;
    if (d.differing_bytes > 0) json["first_offset"] = d.first_offset;
  } else if (d.change == Difference::Change::Value || d.change == Difference::Change::Order) {
    json["a"] = d.a;
    json["b"] = d.b;
  }
  return json;
}

}  // namespace vyr_tool
