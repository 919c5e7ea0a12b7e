#pragma once

// JSON text to a document, refusing what no record's JSON form can hold before it costs memory:
// nesting deeper than the form, repeated keys, objects with more keys than any record has fields.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/record_path.hpp"
#include "json/json_value.hpp"
#include "vyr_package/result.hpp"

namespace vyr_package::detail {

struct DocumentLimits {
  std::size_t max_depth;  // containers nested in one another, the outermost included
  std::size_t max_keys;   // keys in one object
  // Keys whose value is a byte blob wherever the form has them: a string of hexadecimal byte
  // pairs under one of them is kept as its bytes, half the size of the text. A string that does not
  // decode stays text, for the reader to refuse with its path.
  std::vector<std::string_view> blob_keys;
};

struct ParsedDocument {
  Json document;
  // Set when a number overflowed: the document holds everything before it, and a placeholder
  // number at this path, so that walking it refuses the value as that field's type would.
  std::optional<std::string> overflow_path;
};

// Fails with PackageError::invalid: "line:column: ..." for the text, "path: ..." for a key; with a
// `source`, prefixed by "source:".
Result<ParsedDocument> parse_document(std::string_view text, std::string_view source,
                                      DocumentLimits limits);

// Decodes an even count of hexadecimal digits into byte pairs; on a pair that is not two digits,
// returns its offset in `text`.
std::optional<std::size_t> decode_hex(std::string_view text, Blob& bytes);

}  // namespace vyr_package::detail
