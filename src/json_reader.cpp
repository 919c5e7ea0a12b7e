// Reads the JSON form of any described record by walking its description: strict about keys,
// types and ranges, and naming the path of every value it refuses.

#include <algorithm>
#include <charconv>
#include <concepts>
#include <limits>
#include <string>

#include "described_records.hpp"
#include "json_value.hpp"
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
  // An empty path means the refused value is the document itself. For example, an array given
  // where a record is expected gives "top level: expected an object".
  throw JsonFormError{(path.empty() ? std::string("top level") : path) + ": " + message};
}

std::string child_path(const std::string& path, std::string_view key) {
  // Keys join with dots from the root, so field "b" inside field "a" becomes "a.b". List elements
  // append "[i]" in read_list instead.
  return path.empty() ? std::string(key) : path + "." + std::string(key);
}

// Numbers are unsigned integers, or strings in "0x" hexadecimal for addresses.
template <std::unsigned_integral T>
T read_number(const Json& value, const std::string& path) {
  constexpr auto max = std::numeric_limits<T>::max();
  // Only non-negative JSON integers take this branch. A negative number, a fraction or a boolean
  // falls through to the failure below.
  if (value.is_number_unsigned()) {
    const auto number = value.get<std::uint64_t>();
    // A value too big for T also falls through. For example, 300 for a uint8_t fails, naming the
    // range 0 to 255.
    if (number <= max) return static_cast<T>(number);
  } else if (value.is_string()) {
    const auto& text = value.get_ref<const std::string&>();
    std::uint64_t number = 0;
    // The size check refuses a bare "0x". from_chars takes no sign or second prefix and must
    // consume every character, so "0x1g" is refused. A value above the 64-bit range or above T's
    // maximum is refused too.
    if (text.size() > 2 && (text.starts_with("0x") || text.starts_with("0X"))) {
      const auto [end, error] =
          std::from_chars(text.data() + 2, text.data() + text.size(), number, 16);
      if (error == std::errc() && end == text.data() + text.size() && number <= max) {
        return static_cast<T>(number);
      }
    }
  }
  // Both branches end here when they do not return. For T = uint32_t the message reads "expected
  // an unsigned 32-bit number (0 to 4294967295)".
  fail_at(path, "expected an unsigned " + std::to_string(sizeof(T) * 8) + "-bit number (0 to " +
                    std::to_string(max) + ")");
}

Blob read_blob(const Json& value, const std::string& path) {
  if (!value.is_string()) fail_at(path, "expected a string of hexadecimal byte pairs");
  const auto& text = value.get_ref<const std::string&>();
  // Each byte takes exactly two digits, so an odd length cannot be split. An empty string gives an
  // empty blob.
  if (text.size() % 2 != 0) fail_at(path, "expected an even number of hexadecimal digits");
  Blob bytes(text.size() / 2);
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    // Each byte is parsed from its own two-character window. The end check refuses a pair of which
    // only one character is a digit. A bad pair for byte 3 is reported near offset 6.
    const auto [end, error] =
        std::from_chars(text.data() + 2 * i, text.data() + 2 * i + 2, bytes[i], 16);
    if (error != std::errc() || end != text.data() + 2 * i + 2) {
      fail_at(path, "invalid hexadecimal digit near offset " + std::to_string(2 * i));
    }
  }
  return bytes;
}

template <class E>
E read_enumerator(const Json& value, const std::string& path) {
  // Only a string that enum_from_name resolves is accepted. Anything else, a number included, ends
  // in the failure that lists every name.
  if (value.is_string()) {
    if (const auto found = enum_from_name<E>(value.get_ref<const std::string&>())) return *found;
  }
  // The choices are gathered only on failure, comma separated, in the order enumerators<E>()
  // yields them.
  std::string choices;
  for (const auto& [name, enumerator] : enumerators<E>()) {
    choices += (choices.empty() ? "" : ", ") + std::string(name);
  }
  fail_at(path, "expected one of " + choices);
}

// The value a record starts from before its keys are read.
template <class T>
T initial_value() {
  // Fields that the document leaves out keep the value set here, because read_record reads only
  // the keys that are present.
  T value{};
  // As in the message, an absent invocation count means one invocation.
  if constexpr (std::same_as<T, HostCall>) value.invocations = 1;
  return value;
}

template <class T>
void read_value(const Json& value, const std::string& path, T& out);

template <class Record>
void read_record(const Json& value, const std::string& path, Record& out) {
  if (!value.is_object()) fail_at(path, "expected an object");
  // First pass: each declared field whose key is present is read. An absent key is no error.
  for_each_field(out, [&](std::string_view name, auto& member) {
    const auto it = value.find(name);
    if (it != value.end()) read_value(*it, child_path(path, name), member);
  });
  // Second pass: every key must name a declared field. Reading runs first, so a bad value in a
  // known field is reported before an unknown key elsewhere.
  for (const auto& [key, ignored] : value.items()) {
    bool known = false;
    for_each_field<Record>([&](const auto& field) { known = known || field.name == key; });
    if (!known) fail_at(child_path(path, key), "unknown field");
  }
}

template <class T>
void read_list(const Json& value, const std::string& path, std::vector<T>& out) {
  if (!value.is_array()) fail_at(path, "expected an array");
  // Clearing first makes the array replace the list's contents rather than extend them.
  out.clear();
  out.reserve(value.size());
  for (std::size_t i = 0; i < value.size(); ++i) {
    // Elements start from initial_value, so a HostCall element with no invocation count gets 1, as
    // a top-level one does.
    T& element = out.emplace_back(initial_value<T>());
    read_value(value[i], path + "[" + std::to_string(i) + "]", element);
  }
}

template <class T>
void read_value(const Json& value, const std::string& path, T& out) {
  // Blob is itself a vector, so its branch must come before the general list case, which would
  // read it as an array of numbers.
  if constexpr (is_described_v<T>) {
    read_record(value, path, out);
  } else if constexpr (is_described_enum_v<T>) {
    out = read_enumerator<T>(value, path);
  } else if constexpr (std::same_as<T, Blob>) {
    out = read_blob(value, path);
  } else if constexpr (detail::is_list_v<T>) {
    read_list(value, path, out);
  } else if constexpr (std::same_as<T, bool>) {
    if (!value.is_boolean()) fail_at(path, "expected true or false");
    out = value.get<bool>();
  } else if constexpr (std::same_as<T, std::string>) {
    if (!value.is_string()) fail_at(path, "expected a string");
    out = value.get<std::string>();
  } else {
    // Every remaining field type must be an unsigned integer, because read_number's constraint
    // rejects any other type when this is compiled.
    out = read_number<T>(value, path);
  }
}

// "line:column: reason" for a syntax error, which is where an editor jumps to.
std::string syntax_error_text(std::string_view text, const Json::parse_error& error) {
  const std::size_t at = std::min<std::size_t>(error.byte == 0 ? 0 : error.byte - 1, text.size());
  std::size_t line = 1, column = 1;
  for (std::size_t i = 0; i < at; ++i) {
    if (text[i] == '\n') {
      ++line;
      column = 1;
    } else {
      ++column;
    }
  }
  std::string reason = error.what();
  // Anything before "syntax error" in the library's message is dropped. A message without that
  // phrase is kept whole.
  if (const auto start = reason.find("syntax error"); start != std::string::npos) {
    reason = reason.substr(start);
  }
  return std::to_string(line) + ":" + std::to_string(column) + ": " + reason;
}

// The one place JSON text becomes a document; every rule about the text itself belongs here.
Result<Json> parse_document(std::string_view text, std::string_view source) {
  try {
    return Json::parse(text.begin(), text.end());
  } catch (const Json::parse_error& error) {
    // A bare colon joins the source so the text reads "source:line:column: reason". Other library
    // errors below get ": " instead.
    const std::string where = source.empty() ? "" : std::string(source) + ":";
    return PackageError::invalid(where + syntax_error_text(text, error));
  } catch (const Json::exception& error) {
    const std::string where = source.empty() ? "" : std::string(source) + ": ";
    return PackageError::invalid(where + error.what());
  }
}

}  // namespace

template <class Record>
requires is_described_v<Record> Result<Record> from_json(std::string_view text,
                                                         std::string_view source) {
  auto document = parse_document(text, source);
  if (!document) return std::move(document).error();
  // The record starts from initial_value rather than default construction, so a top-level HostCall
  // also starts with one invocation.
  Record record = initial_value<Record>();
  try {
    read_value(*document, "", record);
  } catch (const JsonFormError& error) {
    // The source, when given, prefixes the path message, for example "app.json: a.b: unknown
    // field".
    return PackageError::invalid(source.empty() ? error.message
                                                : std::string(source) + ": " + error.message);
  }
  return record;
}

#define VYR_INSTANTIATE_FROM_JSON(Record) \
  template Result<Record> from_json(std::string_view, std::string_view);
// Instantiates from_json for each record the list macro names, so the templates can stay in this
// file.
VYR_FOR_EACH_DESCRIBED_RECORD(VYR_INSTANTIATE_FROM_JSON)

}  // namespace vyr_package
