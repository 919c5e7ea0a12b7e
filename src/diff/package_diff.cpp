// The package diff: one generic walk over the records' descriptions, for records and views.

#include <algorithm>
#include <cstring>
#include <nlohmann/json.hpp>
#include <optional>
#include <span>
#include <tuple>
#include <type_traits>
#include <variant>

#include "core/message_format.hpp"
#include "core/terminal_controls.hpp"
#include "diff/segment_meaning.hpp"
#include "vyr_package/describe.hpp"
#include "vyr_package/diff.hpp"
#include "vyr_package/terminal_text.hpp"

namespace vyr_package {

using Json = nlohmann::ordered_json;

namespace {

// An element's identity: a number or a name.
using Key = std::variant<std::uint64_t, std::string_view>;

// The field that names an element of each list matched by identity rather than by position.
constexpr auto kIdentities =
    std::make_tuple(&TileImage::physical_tile, &TileView::physical_tile,
                    &TileProfilePlan::physical_tile, &HostPage::index, &DeviceConfigWrite::offset,
                    &Binding::name, &HostCall::name, &EntryPoint::name);

template <class Member>
struct RecordOf;
template <class Record, class Type>
struct RecordOf<Type Record::*> {
  using type = Record;
};

// The identity field of records of type T, or nullptr for records compared by position.
template <class T, std::size_t I = 0>
constexpr auto identity_field() {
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

template <class T>
constexpr bool kRecordList = is_described_v<ElementOf<T>>;

// Byte blobs, copied into records or lying in a package's bytes.
template <class T>
constexpr bool kBytes = std::is_same_v<T, std::vector<std::uint8_t>> ||
                        std::is_same_v<T, std::span<const std::uint8_t>>;

std::string hex(std::uint64_t value) {
  return detail::format_message("0x{}", detail::Hex{value});
}

// A text as JSON writes it, quoted and escaped; bytes that are not UTF-8 show as U+FFFD. The
// controls that JSON leaves as they are (DEL, C1, separators, bidirectional formatting) are
// escaped too: a terminal would act on them.
std::string json_quoted(std::string_view text) {
  const std::string dumped = Json(text).dump(-1, ' ', false, Json::error_handler_t::replace);
  std::string quoted;
  quoted.reserve(dumped.size());
  for (std::size_t i = 0; i < dumped.size(); ++i) {
    const detail::TerminalControl control = detail::unquoted_control_at(dumped, i);
    if (control.bytes == 0) {
      quoted += dumped[i];
      continue;
    }
    i += control.bytes - 1;
    quoted += "\\u";
    for (const int shift : {12, 8, 4, 0})
      quoted += detail::kHexDigits[(control.code >> shift) & 0xf];
  }
  return quoted;
}

// Names in paths are cut to this many bytes: a path repeats its elements' names on every line
// below them, so a long name on an element with many differences would multiply the output.
constexpr std::size_t kPathNameBytes = 64;

// `name`, or its first kPathNameBytes bytes (never splitting a UTF-8 sequence) followed by "…".
std::string shortened_name(std::string_view name) {
  if (name.size() <= kPathNameBytes) return std::string(name);
  return std::string(name.substr(0, utf8_prefix_length(name, kPathNameBytes))) + "\u2026";
}

template <class T>
DiffValue value_of(const T& value) {
  if constexpr (std::is_enum_v<T>) {
    const std::string_view name = enum_name(value);
    if (name.empty()) return static_cast<std::uint64_t>(value);
    return std::string(name);
  } else if constexpr (std::is_same_v<T, bool>) {
    return value;
  } else if constexpr (std::is_integral_v<T>) {
    return static_cast<std::uint64_t>(value);
  } else if constexpr (std::is_same_v<T, std::string>) {
    return value;
  } else {
    return std::vector<std::uint64_t>(value.begin(), value.end());
  }
}

std::string display(bool flag) {
  return flag ? "true" : "false";
}
std::string display(std::uint64_t number) {
  return std::to_string(number);
}
std::string display(const std::string& text) {
  return json_quoted(text);
}

// JSON's spelling, with a space after each comma in lists: [1, 10].
template <class E>
std::string display(const std::vector<E>& list) {
  std::string text = "[";
  for (std::size_t i = 0; i < list.size(); ++i) text += (i ? ", " : "") + display(list[i]);
  return text + "]";
}

std::string display(const DiffValue& value) {
  return std::visit(
      [](const auto& held) -> std::string {
        if constexpr (std::is_same_v<std::decay_t<decltype(held)>, std::monostate>)
          return "null";
        else
          return display(held);
      },
      value);
}

template <bool Hex>
std::string key_text(const Key& key, std::size_t occurrence) {
  std::string text;
  if (const auto* number = std::get_if<std::uint64_t>(&key))
    text = Hex ? hex(*number) : std::to_string(*number);
  else
    text = json_quoted(shortened_name(std::get<std::string_view>(key)));
  // A name that appears more than once is told apart by its occurrence, counted from 0.
  return occurrence == 0 ? text : text + "#" + std::to_string(occurrence);
}

// The keys of a list's elements, each with its occurrence among equal keys (0 for the first) and,
// sorted by key then position, where to find every element with a given key: no hashing, so no
// chosen set of keys makes matching slow.
template <class E>
struct KeyIndex {
  std::vector<Key> keys;
  std::vector<std::size_t> occurrence;
  std::vector<std::pair<Key, std::size_t>> sorted;

  explicit KeyIndex(std::span<const E> list) : occurrence(list.size()) {
    keys.reserve(list.size());
    sorted.reserve(list.size());
    for (std::size_t i = 0; i < list.size(); ++i) {
      keys.push_back(identity(list[i]));
      sorted.emplace_back(keys.back(), i);
    }
    std::sort(sorted.begin(), sorted.end());
    for (std::size_t k = 0; k < sorted.size(); ++k) {
      const bool same = k > 0 && sorted[k - 1].first == sorted[k].first;
      occurrence[sorted[k].second] = same ? occurrence[sorted[k - 1].second] + 1 : 0;
    }
  }

  // The position of the `nth` element with `key`, if there are that many.
  std::optional<std::size_t> find(const Key& key, std::size_t nth) const {
    const auto first = std::lower_bound(sorted.begin(), sorted.end(), key,
                                        [](const std::pair<Key, std::size_t>& entry,
                                           const Key& wanted) { return entry.first < wanted; });
    if (static_cast<std::size_t>(sorted.end() - first) <= nth) return std::nullopt;
    const auto& entry = *(first + static_cast<std::ptrdiff_t>(nth));
    if (entry.first != key) return std::nullopt;
    return entry.second;
  }
};

template <class T>
constexpr bool kTile = std::is_same_v<T, TileImage> || std::is_same_v<T, TileView>;
template <class T>
constexpr bool kSegment = std::is_same_v<T, Segment> || std::is_same_v<T, SegmentView>;

// A segment being compared: its data's changes are explained by where it lies.
struct SegmentPlace {
  std::uint32_t physical_tile;
  std::uint64_t address;
};

class Walk {
 public:
  // `metadata` (A's bindings and debug map) names what changed segment bytes are; each difference
  // goes to `each` as it is found.
  Walk(const DifferenceSink& each, const Application& metadata)
      : each_(each), meanings_(metadata) {}

  std::uint64_t count() const { return count_; }

  template <class T>
  void compare(const std::string& path, const T& a, const T& b) {
    if constexpr (is_described_v<T>) {
      if constexpr (kTile<T>) tile_ = a.physical_tile;
      if constexpr (kSegment<T>) segment_ = SegmentPlace{tile_, a.address};
      for_each_field<T>([&](const auto& field) {
        compare(path.empty() ? std::string(field.name) : path + "." + std::string(field.name),
                a.*field.member, b.*field.member);
      });
      if constexpr (kSegment<T>) segment_.reset();
    } else if constexpr (kBytes<T>) {
      compare_bytes(path, a, b);
    } else if constexpr (kRecordList<T>) {
      using E = ElementOf<T>;
      if constexpr (Identified<E>)
        compare_by_identity<E>(path, a, b);
      else
        compare_by_position<E>(path, a, b);
    } else if (a != b) {
      emit({.path = path, .change = Difference::Change::Value, .a = value_of(a), .b = value_of(b)});
    }
  }

 private:
  void emit(Difference&& difference) {
    ++count_;
    each_(std::move(difference));
  }

  void only(const std::string& path, Difference::Change change) {
    emit({.path = path, .change = change});
  }

  template <class E>
  void compare_by_position(const std::string& path, std::span<const E> a, std::span<const E> b) {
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
    const KeyIndex<E> in_a(a), in_b(b);
    std::vector<bool> matched(b.size(), false);
    std::vector<std::pair<std::size_t, std::size_t>> pairs;  // (position in A, position in B)
    for (std::size_t i = 0; i < a.size(); ++i) {
      if (const auto j = in_b.find(in_a.keys[i], in_a.occurrence[i])) {
        matched[*j] = true;
        pairs.emplace_back(i, *j);
      }
    }
    report_order(path, in_a.keys, in_b.keys, pairs);
    std::size_t next_pair = 0;
    for (std::size_t i = 0; i < a.size(); ++i) {
      const std::string element =
          path + "[" + key_text<kHexIdentity<E>>(in_a.keys[i], in_a.occurrence[i]) + "]";
      if (next_pair < pairs.size() && pairs[next_pair].first == i)
        compare(element, a[i], b[pairs[next_pair++].second]);
      else
        only(element, Difference::Change::OnlyInA);
    }
    for (std::size_t j = 0; j < b.size(); ++j) {
      if (!matched[j])
        only(path + "[" + key_text<kHexIdentity<E>>(in_b.keys[j], in_b.occurrence[j]) + "]",
             Difference::Change::OnlyInB);
    }
  }

  // The elements both lists hold must also be in the same order, or the lists differ.
  void report_order(const std::string& path, const std::vector<Key>& keys_a,
                    const std::vector<Key>& keys_b,
                    std::vector<std::pair<std::size_t, std::size_t>> pairs) {
    const auto by_b = [](const auto& x, const auto& y) { return x.second < y.second; };
    if (std::is_sorted(pairs.begin(), pairs.end(), by_b)) return;
    Difference order{.path = path, .change = Difference::Change::Order};
    order.a = keys_of(pairs, keys_a, [](const auto& pair) { return pair.first; });
    std::sort(pairs.begin(), pairs.end(), by_b);
    order.b = keys_of(pairs, keys_b, [](const auto& pair) { return pair.second; });
    emit(std::move(order));
  }

  template <class Position>
  static DiffValue keys_of(const std::vector<std::pair<std::size_t, std::size_t>>& pairs,
                           const std::vector<Key>& keys, Position position) {
    std::vector<std::uint64_t> numbers;
    std::vector<std::string> names;
    for (const auto& pair : pairs) {
      const Key& key = keys[position(pair)];
      if (const auto* number = std::get_if<std::uint64_t>(&key))
        numbers.push_back(*number);
      else
        names.emplace_back(std::get<std::string_view>(key));
    }
    if (!names.empty()) return names;
    return numbers;
  }

  void compare_bytes(const std::string& path, std::span<const std::uint8_t> a,
                     std::span<const std::uint8_t> b) {
    const std::size_t common = std::min(a.size(), b.size());
    if (a.size() == b.size() && (common == 0 || std::memcmp(a.data(), b.data(), common) == 0))
      return;
    Difference difference{.path = path,
                          .change = Difference::Change::Bytes,
                          .a_length = a.size(),
                          .b_length = b.size()};
    difference.compared_bytes = std::max(a.size(), b.size());
    // A segment (at most a tile window long) keeps every run, for naming what they cover; other
    // blobs, which may be of any size, keep only those shown.
    std::vector<detail::DifferingRun> runs;
    std::optional<detail::DifferingRun> open;
    const auto close = [&] {
      if (!open) return;
      ++difference.run_count;
      if (segment_ || runs.size() < kKeptByteRuns) runs.push_back(*open);
      open.reset();
    };
    const auto count = [&](std::size_t offset, std::uint8_t x, std::uint8_t y) {
      if (x == y) return;
      ++difference.differing_bytes;
      if (open && open->offset + open->length == offset) {
        ++open->length;
        return;
      }
      close();
      open = detail::DifferingRun{offset, 1};
    };
    // Whole chunks that agree are passed over at memcmp speed; only the others are counted.
    constexpr std::size_t kChunk = 4096;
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
    close();
    difference.first_offset = runs.empty() ? 0 : runs.front().offset;
    for (std::size_t i = 0; i < runs.size() && i < kKeptByteRuns; ++i)
      difference.runs.push_back(kept_run(runs[i], a, b));
    if (segment_) {
      difference.segment_data = true;
      difference.physical_tile = segment_->physical_tile;
      difference.address = segment_->address;
      meanings_.explain(segment_->physical_tile, segment_->address, runs, difference);
    }
    emit(std::move(difference));
  }

  // The run with its first bytes on each side; beyond a blob's end a side reads as zero.
  static ByteRun kept_run(const detail::DifferingRun& run, std::span<const std::uint8_t> a,
                          std::span<const std::uint8_t> b) {
    ByteRun kept{.offset = run.offset, .length = run.length};
    const std::uint64_t shown = std::min<std::uint64_t>(run.length, kShownRunBytes);
    for (std::uint64_t k = run.offset; k < run.offset + shown; ++k) {
      kept.a.push_back(k < a.size() ? a[k] : 0);
      kept.b.push_back(k < b.size() ? b[k] : 0);
    }
    return kept;
  }

  const DifferenceSink& each_;
  std::uint64_t count_ = 0;
  detail::SegmentMeanings meanings_;
  std::uint32_t tile_ = 0;
  std::optional<SegmentPlace> segment_;
};

}  // namespace

std::uint64_t for_each_difference(const Application& a, const Application& b,
                                  const DifferenceSink& each) {
  Walk walk(each, a);
  walk.compare("", a, b);
  return walk.count();
}

std::uint64_t for_each_difference(const PackageView& a, const PackageView& b,
                                  const DifferenceSink& each) {
  Walk walk(each, a.metadata());
  for_each_field<Application>([&](const auto& field) {
    walk.compare(std::string(field.name), view_field(a, field), view_field(b, field));
  });
  return walk.count();
}

std::vector<Difference> diff(const Application& a, const Application& b) {
  std::vector<Difference> differences;
  for_each_difference(a, b, [&](Difference&& d) { differences.push_back(std::move(d)); });
  return differences;
}

std::vector<Difference> diff(const PackageView& a, const PackageView& b) {
  std::vector<Difference> differences;
  for_each_difference(a, b, [&](Difference&& d) { differences.push_back(std::move(d)); });
  return differences;
}

std::string_view change_name(Difference::Change change) {
  static constexpr std::string_view kNames[] = {"value", "bytes", "only_in_a", "only_in_b",
                                                "order"};
  return kNames[static_cast<std::size_t>(change)];
}

std::string to_string(const Difference& d) {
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
      detail = d.a_length == d.b_length
                   ? counted
                   : "length " + std::to_string(d.a_length) + " -> " + std::to_string(d.b_length) +
                         " bytes, " +
                         (d.differing_bytes > 0 ? counted : "the extra bytes are zero");
      break;
    }
  }
  return d.path + ": " + detail;
}

std::string to_string(const CoveredItem& item) {
  static constexpr std::string_view kKinds[] = {"input", "output", "weight", "region", "symbol"};
  std::string text = std::string(kKinds[static_cast<std::size_t>(item.kind)]) + " " +
                     json_quoted(shortened_name(item.name));
  switch (item.kind) {
    case CoveredItem::Kind::Symbol:
      return text + "+" + hex(item.first_offset);
    case CoveredItem::Kind::Region:
      if (item.physical_tile != kUnboundDebugRegionTile)
        text += " on tile " + std::to_string(item.physical_tile);
      return text + ": " + std::to_string(item.differing) + " of " + std::to_string(item.total) +
             " bytes differ, first at offset " + hex(item.first_offset);
    default:
      return text + ": " + std::to_string(item.differing) + " of " + std::to_string(item.total) +
             (item.counts_elements ? " elements differ, first at " + display(item.first_index)
                                   : " bytes differ, first at offset " +
                                         hex(item.first_index.empty() ? 0 : item.first_index[0]));
  }
}

namespace {

std::string hex_bytes(const std::vector<std::uint8_t>& bytes) {
  std::string text;
  for (const std::uint8_t byte : bytes) {
    if (!text.empty()) text += ' ';
    text += detail::kHexDigits[byte >> 4];
    text += detail::kHexDigits[byte & 0xf];
  }
  return text;
}

}  // namespace

std::string to_string(const ByteRun& run, const Difference& difference) {
  std::string text = "offset " + hex(run.offset);
  if (difference.segment_data) text += " (address " + hex(difference.address + run.offset) + ")";
  const std::string more = run.length > run.a.size() ? " ..." : "";
  return text + ", " + std::to_string(run.length) + (run.length == 1 ? " byte: " : " bytes: ") +
         hex_bytes(run.a) + more + " -> " + hex_bytes(run.b) + more;
}

}  // namespace vyr_package
