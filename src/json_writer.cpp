// Writes the JSON form of any described record by walking its description.

#include <concepts>
#include <string>

#include "described_records.hpp"
#include "json_value.hpp"
#include "message_format.hpp"
#include "vyr_package/json_form.hpp"

namespace vyr_package {

namespace {

using detail::Blob;
using detail::Json;

std::string hex_blob(const Blob& bytes) {
  // Two characters per byte, the high nibble first. An empty blob gives an empty string.
  std::string text(bytes.size() * 2, '0');
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    text[2 * i] = detail::kHexDigits[bytes[i] >> 4];
    text[2 * i + 1] = detail::kHexDigits[bytes[i] & 0xf];
  }
  return text;
}

template <class T>
Json json_value(const T& value) {
  if constexpr (is_described_v<T>) {
    Json out = Json::object();
    for_each_field(value, [&](std::string_view name, const auto& member) {
      out[std::string(name)] = json_value(member);
    });
    return out;
  } else if constexpr (is_described_enum_v<T>) {
    return enum_name(value);
  } else if constexpr (std::same_as<T, Blob>) {
    return hex_blob(value);
  } else if constexpr (detail::is_list_v<T>) {
    Json out = Json::array();
    for (const auto& element : value) out.push_back(json_value(element));
    return out;
  } else {
    // Anything else is converted by nlohmann-json's own rules, such as strings, integers and
    // booleans.
    return value;
  }
}

}  // namespace

template <class Record>
requires is_described_v<Record> std::string to_json(const Record& record) {
  // The replace handler writes invalid UTF-8 in texts as replacement characters instead of
  // throwing. The indent of 2 and the added newline give the output's layout.
  return json_value(record).dump(2, ' ', false, Json::error_handler_t::replace) + "\n";
}

#define VYR_INSTANTIATE_TO_JSON(Record) template std::string to_json(const Record&);
VYR_FOR_EACH_DESCRIBED_RECORD(VYR_INSTANTIATE_TO_JSON)

}  // namespace vyr_package
