// Reads the JSON form of any described record by walking its description: strict about keys,
// types and ranges, and naming the path of every value it refuses.

#include <algorithm>
#include <charconv>
#include <concepts>
#include <limits>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <vector>

#include "json/json_document.hpp"
#include "json/json_value.hpp"
#include "records/described_records.hpp"
#include "vyr_package/json_form.hpp"

namespace vyr_package {

namespace {

using detail::Blob;
using detail::Json;

// Carries a refusal out of the recursive walk; from_json turns it into a PackageError.
struct JsonFormError {
  std::string message;
};

[[noreturn]] void fail_at(const std::string& path, const std::string& message) {
  throw JsonFormError{(path.empty() ? std::string("top level") : path) + ": " + message};
}

using detail::child_path;
using detail::element_path;

// Numbers are unsigned integers, or strings in "0x" hexadecimal for addresses.
template <std::unsigned_integral T>
T read_number(const Json& value, const std::string& path) {
  constexpr auto max = std::numeric_limits<T>::max();
  if (value.is_number_unsigned()) {
    const auto number = value.get<std::uint64_t>();
    if (number <= max) return static_cast<T>(number);
  } else if (value.is_string()) {
    const auto& text = value.get_ref<const std::string&>();
    std::uint64_t number = 0;
    if (text.size() > 2 && (text.starts_with("0x") || text.starts_with("0X"))) {
      const auto [end, error] =
          std::from_chars(text.data() + 2, text.data() + text.size(), number, 16);
      if (error == std::errc() && end == text.data() + text.size() && number <= max) {
        return static_cast<T>(number);
      }
    }
  }
  fail_at(path, "expected an unsigned " + std::to_string(sizeof(T) * 8) + "-bit number (0 to " +
                    std::to_string(max) + ")");
}

// Takes the bytes the parser decoded already, without a copy. Text reaches here only when it did
// not decode, or under a key that names other fields too: it is decoded or refused with its path.
void read_blob(Json& value, const std::string& path, Blob& bytes) {
  if (value.is_binary()) {
    bytes = std::move(static_cast<Blob&>(value.get_binary()));
    return;
  }
  if (!value.is_string()) fail_at(path, "expected a string of hexadecimal byte pairs");
  auto& text = value.get_ref<std::string&>();
  if (text.size() % 2 != 0) fail_at(path, "expected an even number of hexadecimal digits");
  if (const auto bad = detail::decode_hex(text, bytes)) {
    fail_at(path, "invalid hexadecimal digit near offset " + std::to_string(*bad));
  }
  std::string().swap(text);
}

template <class E>
E read_enumerator(const Json& value, const std::string& path) {
  if (value.is_string()) {
    if (const auto found = enum_from_name<E>(value.get_ref<const std::string&>())) return *found;
  }
  std::string choices;
  for (const auto& [name, enumerator] : enumerators<E>()) {
    choices += (choices.empty() ? "" : ", ") + std::string(name);
  }
  fail_at(path, "expected one of " + choices);
}

template <class T>
void read_value(Json& value, const std::string& path, T& out);

template <class Record>
void read_record(Json& value, const std::string& path, Record& out) {
  if (!value.is_object()) fail_at(path, "expected an object");
  for_each_field(out, [&](std::string_view name, auto& member) {
    const auto it = value.find(name);
    if (it != value.end()) read_value(*it, child_path(path, name), member);
  });
  for (const auto& item : value.items()) {
    const std::string& key = item.key();
    bool known = false;
    for_each_field<Record>([&](const auto& field) { known = known || field.name == key; });
    if (!known) fail_at(child_path(path, key), "unknown field");
  }
}

template <class T>
void read_list(Json& value, const std::string& path, std::vector<T>& out) {
  if (!value.is_array()) fail_at(path, "expected an array");
  out.clear();
  out.reserve(value.size());
  for (std::size_t i = 0; i < value.size(); ++i) {
    T& element = out.emplace_back();
    read_value(value[i], element_path(path, i), element);
    value[i] = nullptr;  // read: the document need not hold it beside the record
  }
}

template <class T>
void read_value(Json& value, const std::string& path, T& out) {
  if constexpr (is_described_v<T>) {
    read_record(value, path, out);
  } else if constexpr (is_described_enum_v<T>) {
    out = read_enumerator<T>(value, path);
  } else if constexpr (std::same_as<T, Blob>) {
    read_blob(value, path, out);
  } else if constexpr (detail::is_list_v<T>) {
    read_list(value, path, out);
  } else if constexpr (std::same_as<T, bool>) {
    if (!value.is_boolean()) fail_at(path, "expected true or false");
    out = value.get<bool>();
  } else if constexpr (std::same_as<T, std::string>) {
    if (!value.is_string()) fail_at(path, "expected a string");
    out = std::move(value.get_ref<std::string&>());
  } else {
    out = read_number<T>(value, path);
  }
}

// How deep the record's JSON form nests: each record and each list (but a blob) is one level.
template <class T>
constexpr std::size_t form_depth() {
  if constexpr (is_described_v<T>) {
    std::size_t deepest = 0;
    for_each_field<T>([&](const auto& field) {
      using Member = typename std::remove_cvref_t<decltype(field)>::value_type;
      deepest = std::max(deepest, form_depth<Member>());
    });
    return 1 + deepest;
  } else if constexpr (detail::is_list_v<T> && !std::same_as<T, Blob>) {
    return 1 + form_depth<typename T::value_type>();
  } else {
    return 0;
  }
}

// The most fields of any record in the record's JSON form, itself included.
template <class T>
constexpr std::size_t form_max_fields() {
  if constexpr (is_described_v<T>) {
    std::size_t most = std::tuple_size_v<decltype(fields<T>())>;
    for_each_field<T>([&](const auto& field) {
      using Member = typename std::remove_cvref_t<decltype(field)>::value_type;
      most = std::max(most, form_max_fields<Member>());
    });
    return most;
  } else if constexpr (detail::is_list_v<T> && !std::same_as<T, Blob>) {
    return form_max_fields<typename T::value_type>();
  } else {
    return 0;
  }
}

// Appends the field names of the record's JSON form: those of byte blobs, and all others.
template <class T>
void collect_keys([[maybe_unused]] std::vector<std::string_view>& blobs,
                  [[maybe_unused]] std::vector<std::string_view>& others) {
  if constexpr (is_described_v<T>) {
    for_each_field<T>([&](const auto& field) {
      using Member = typename std::remove_cvref_t<decltype(field)>::value_type;
      (std::same_as<Member, Blob> ? blobs : others).push_back(field.name);
      collect_keys<Member>(blobs, others);
    });
  } else if constexpr (detail::is_list_v<T> && !std::same_as<T, Blob>) {
    collect_keys<typename T::value_type>(blobs, others);
  }
}

// The keys that name a byte blob in every record of the form that has them.
template <class Record>
std::vector<std::string_view> blob_keys() {
  std::vector<std::string_view> blobs;
  std::vector<std::string_view> others;
  collect_keys<Record>(blobs, others);
  std::erase_if(blobs, [&](std::string_view key) {
    return std::find(others.begin(), others.end(), key) != others.end();
  });
  std::sort(blobs.begin(), blobs.end());
  blobs.erase(std::unique(blobs.begin(), blobs.end()), blobs.end());
  return blobs;
}

}  // namespace

template <class Record>
requires is_described_v<Record> Result<Record> from_json(std::string_view text,
                                                         std::string_view source) {
  static const detail::DocumentLimits limits{form_depth<Record>(), form_max_fields<Record>(),
                                             blob_keys<Record>()};
  const auto refuse = [&](const std::string& message) {
    return PackageError::invalid(source.empty() ? message : std::string(source) + ": " + message);
  };
  if (text.size() > kMaxJsonTextBytes) {
    return refuse("the text is longer than " + std::to_string(kMaxJsonTextBytes) +
                  " bytes (4 GiB), the largest JSON form read");
  }
  auto parsed = detail::parse_document(text, source, limits);
  if (!parsed) return std::move(parsed).error();
  Record record{};  // its defaults, as a message without the keys reads
  try {
    read_value(parsed->document, "", record);
  } catch (const JsonFormError& error) {
    return refuse(error.message);
  }
  // Every field refuses the placeholder; this is the message should one ever take it.
  if (parsed->overflow_path) return refuse(*parsed->overflow_path + ": number out of range");
  return record;
}

ReadStop json_text_stop() {
  return {.max_bytes = kMaxJsonTextBytes + 1, .after_byte = [](std::uint8_t byte) {
            return byte < 0x20 && byte != '\t' && byte != '\n' && byte != '\r';
          }};
}

#define VYR_INSTANTIATE_FROM_JSON(Record) \
  template VYR_PACKAGE_API Result<Record> from_json(std::string_view, std::string_view);
VYR_FOR_EACH_DESCRIBED_RECORD(VYR_INSTANTIATE_FROM_JSON)

}  // namespace vyr_package
