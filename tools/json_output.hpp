#pragma once

// The tool's JSON documents. Records appear in them in the library's JSON form, so that every
// record has one JSON shape wherever the tool prints it.

#include <nlohmann/json.hpp>
#include <ostream>
#include <string>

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

// A list printed an element at a time, exactly as json_text prints the whole list, so that a long
// list needs no memory of its own.
class JsonListPrinter {
 public:
  explicit JsonListPrinter(std::ostream& out) : out_(out) {}

  void add(const Json& element) {
    // One level deeper than a document: every line of the element moves right by the indent. A
    // newline inside a JSON text is always escaped, so each one here starts a line.
    std::string text = element.dump(2, ' ', false, Json::error_handler_t::replace);
    std::string indented;
    indented.reserve(text.size() + text.size() / 8);
    for (const char c : text) {
      indented += c;
      if (c == '\n') indented += "  ";
    }
    out_ << (empty_ ? "[\n  " : ",\n  ") << indented;
    empty_ = false;
  }

  void finish() { out_ << (empty_ ? "[]\n" : "\n]\n"); }

 private:
  std::ostream& out_;
  bool empty_ = true;
};

// A document on one line, as JSON Lines has it: one per record, for scripts reading line by line.
inline std::string json_line(const Json& json) {
  return json.dump(-1, ' ', false, Json::error_handler_t::replace) + "\n";
}

}  // namespace vyr_tool
