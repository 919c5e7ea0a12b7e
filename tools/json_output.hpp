#pragma once

// The tool's JSON documents. Records appear in them in the library's JSON form, so that every
// record has one JSON shape wherever the tool prints it.

#include <nlohmann/json.hpp>

#include "vyr_package/json_form.hpp"

namespace vyr_tool {

using Json = nlohmann::ordered_json;

// A record's JSON form as a document to embed in a larger one.
template <class Record>
Json record_json(const Record& record) {
  return Json::parse(vyr_package::to_json(record));
}

// A document as the tool prints it: indented by two spaces, ending in a newline. Texts that are
// not UTF-8 (a file name can be any bytes) show U+FFFD in place of the bytes JSON cannot hold.
inline std::string json_text(const Json& json) {
  return json.dump(2, ' ', false, Json::error_handler_t::replace) + "\n";
}

// A document on one line, as JSON Lines has it: one per record, for scripts reading line by line.
inline std::string json_line(const Json& json) {
  return json.dump(-1, ' ', false, Json::error_handler_t::replace) + "\n";
}

}  // namespace vyr_tool
