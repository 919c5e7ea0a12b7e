// Debug renderings of the records and enumerations.

#include <ostream>

#include "core/message_format.hpp"
#include "records/debug_struct.hpp"
#include "records/described_records.hpp"
#include "vyr_package/application.hpp"

namespace vyr_package {

using detail::DebugStruct;

// Wraps text in double quotes and escapes quote, backslash, newline, carriage return and tab by
// their letter escapes. Bytes are read as unsigned char, so bytes of 0x80 and above pass through
// unchanged.
void detail::write_quoted(std::ostream& os, std::string_view text) {
  os << '"';
  for (unsigned char c : text) {
    switch (c) {
      case '"':
        os << "\\\"";
        break;
      case '\\':
        os << "\\\\";
        break;
      case '\n':
        os << "\\n";
        break;
      case '\r':
        os << "\\r";
        break;
      case '\t':
        os << "\\t";
        break;
      default:
        if (c < 0x20 || c == 0x7f) {
          // Other control bytes and 0x7f become \x followed by two digits looked up from
          // kHexDigits by high and low nibble. For example, 0x1b looks up index 1 and then index
          // 11.
          os << "\\x" << detail::kHexDigits[c >> 4] << detail::kHexDigits[c & 0xf];
        } else {
          os << static_cast<char>(c);
        }
    }
  }
  os << '"';
}

std::ostream& operator<<(std::ostream& os, StepKind kind) {
  return detail::write_enumerator(os, kind);
}

std::ostream& operator<<(std::ostream& os, ExchangeActivityKind kind) {
  return detail::write_enumerator(os, kind);
}

// Expands once for each described record into an operator<< that renders the record's fields in
// declaration order through write_record.
#define VYR_DEFINE_RECORD_DEBUG(Record)                             \
  std::ostream& operator<<(std::ostream& os, const Record& value) { \
    return detail::write_record(os, value);                         \
  }
VYR_FOR_EACH_DESCRIBED_RECORD(VYR_DEFINE_RECORD_DEBUG)

std::ostream& operator<<(std::ostream& os, const OutputBinding& v) {
  return DebugStruct(os, "OutputBinding")
      .field("binding", v.binding)
      .field("base", v.base)
      .finish();
}

}  // namespace vyr_package
