#pragma once

// The complete, lossless JSON form of packages and reports: every field under its record's field
// name, in declaration order; lists in order; byte blobs as lower-case hex; enumerators by name.
// Reading it back gives records equal to those written.

#include <iosfwd>
#include <string>
#include <string_view>

#include "vyr_package/application.hpp"
#include "vyr_package/describe.hpp"
#include "vyr_package/export.hpp"
#include "vyr_package/input.hpp"
#include "vyr_package/profile.hpp"
#include "vyr_package/result.hpp"
#include "vyr_package/view.hpp"

namespace vyr_package {

// The JSON form of any described record, indented by two spaces and ending in a newline. Texts
// that are not valid UTF-8 (possible only in records built in memory, never in one read from a
// message) have each bad byte replaced by U+FFFD.
template <class Record>
requires is_described_v<Record> VYR_PACKAGE_API std::string to_json(const Record& record);

// The same text, written to `stream` as it is produced, so that a large package's form is never
// held whole in memory. The stream's state tells whether the writes succeeded.
template <class Record>
requires is_described_v<Record>
void write_json(const Record& record, std::ostream& stream);
// The form of the package a view reads, equal to that of its records (`to_application()`), with
// each segment's data read where it lies: nothing of the package is copied.
VYR_PACKAGE_API void write_json(const PackageView& view, std::ostream& stream);

// The largest JSON text read: 4 GiB, twice (in hexadecimal) the whole memory of more than 3,000
// tiles, so room for any package's form; a longer text is refused before it is parsed.
inline constexpr std::uint64_t kMaxJsonTextBytes = std::uint64_t{1} << 32;

// Where reading a JSON text from a stream can stop (InputFile::open): one byte past the largest
// text, or just after a raw control character (a byte below 0x20 other than tab, line feed and
// carriage return), which no JSON text holds. from_json then refuses what was read, naming the
// bound or the character's line and column, so that an endless stream is refused, not read.
VYR_PACKAGE_API ReadStop json_text_stop();

// Strict: a syntax error, an unknown key, a value of the wrong type or out of range fails with
// PackageError::invalid naming where: "3:25: syntax error ..." for the text's line and column,
// "tiles[0].segments[1].address: unknown field" for a value's path. With a `source` (a file name),
// messages read "source:3:25: ..." and "source: tiles[0]...". Absent keys take the records'
// defaults, so that hand-written descriptions can leave out what they do not need; as in the
// message, an absent host call invocation count means one. A text longer than kMaxJsonTextBytes
// is refused as a whole.
template <class Record>
requires is_described_v<Record> VYR_PACKAGE_API Result<Record> from_json(
    std::string_view text, std::string_view source = {});

inline Result<Application> from_json(std::string_view text, std::string_view source = {}) {
  return from_json<Application>(text, source);
}

// Application::validate, with the same result, that also names where the first broken rule is
// broken, by the item's path in the JSON form ("tiles[0].segments[1]", "inputs[2].slices[0]",
// "host_exchange.calls[1].input_batch_ends"), so that a hand-written form can be mended there.
// `where` is empty when the package is valid or the rule concerns it as a whole.
VYR_PACKAGE_API Result<void> validate_locating(const Application& package, std::string& where);

}  // namespace vyr_package
