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

// A document as the tool prints it: indented by two spaces, ending in a newline.
inline std::string json_text(const Json& json) {
  return json.dump(2) + "\n";
}

}  // namespace vyr_tool
