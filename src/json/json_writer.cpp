// Writes the JSON form of any described record by walking its description, straight to its
// destination: no document of the whole record is built, and a blob's hex goes out in pieces.
// The layout is nlohmann-json's dump(2), or its compact dump() for one line; integers and plain
// texts are written directly, every other scalar by nlohmann-json.

#include <algorithm>
#include <concepts>
#include <ostream>
#include <string>
#include <utility>

#include "core/message_format.hpp"
#include "core/text_pieces.hpp"
#include "json/compact_json.hpp"
#include "json/json_pieces.hpp"
#include "json/json_value.hpp"
#include "records/described_records.hpp"
#include "vyr_package/json_form.hpp"
#include "vyr_package/view.hpp"

namespace vyr_package {

namespace {

using detail::Blob;
using detail::Json;

constexpr int kIndent = 2;
constexpr std::size_t kChunkBytes = detail::kTextPieceBytes;

// Indented over lines, as a document's form is shown, or compact on one line, as JSON Lines are.
enum class Layout { Indented, Compact };

// Collects the text, and passes it on to a stream when there is one.
class JsonOut {
 public:
  explicit JsonOut(std::ostream* stream, Layout layout = Layout::Indented)
      : stream_(stream), layout_(layout) {}
  // Appends compact text to `text`.
  explicit JsonOut(std::string&& text)
      : stream_(nullptr), layout_(Layout::Compact), text_(std::move(text)) {}

  void put(std::string_view text) {
    text_ += text;
    if (stream_ != nullptr && text_.size() >= kChunkBytes) flush();
  }
  void put(char c) { put(std::string_view(&c, 1)); }
  // Text that `append(text)` adds at the end.
  template <class Append>
  void put_with(Append&& append) {
    append(text_);
    if (stream_ != nullptr && text_.size() >= kChunkBytes) flush();
  }
  void new_line(int depth) {
    if (layout_ == Layout::Compact) return;
    put('\n');
    text_.append(static_cast<std::size_t>(depth * kIndent), ' ');
  }
  void key_separator() { put(layout_ == Layout::Compact ? ":" : ": "); }

  void flush() {
    stream_->write(text_.data(), static_cast<std::streamsize>(text_.size()));
    text_.clear();
  }
  std::string take() { return std::move(text_); }

 private:
  std::ostream* stream_;
  Layout layout_;
  std::string text_;
};

void write_scalar(const Json& value, JsonOut& out) {
  out.put(value.dump(-1, ' ', false, Json::error_handler_t::replace));
}

void write_text(std::string_view text, JsonOut& out) {
  out.put_with([&](std::string& to) { detail::append_json_string(to, text); });
}

template <class T>
requires std::integral<T> &&(!std::same_as<T, bool>)void write_integer(T value, JsonOut& out) {
  out.put_with([&](std::string& to) { detail::append_json_number(to, value); });
}

void write_blob(std::span<const std::uint8_t> bytes, JsonOut& out) {
  out.put('"');
  std::string piece;
  for (std::size_t start = 0; start < bytes.size(); start += kChunkBytes / 2) {
    const std::size_t end = std::min(bytes.size(), start + kChunkBytes / 2);
    piece.clear();
    for (std::size_t i = start; i < end; ++i) {
      piece += detail::kHexDigits[bytes[i] >> 4];
      piece += detail::kHexDigits[bytes[i] & 0xf];
    }
    out.put(piece);
  }
  out.put('"');
}

// Entries on lines of their own, indented one level deeper; an empty container on one line.
void open_entry(bool first, int depth, JsonOut& out) {
  if (!first) out.put(',');
  out.new_line(depth + 1);
}

void close_container(char close, bool empty, int depth, JsonOut& out) {
  if (!empty) out.new_line(depth);
  out.put(close);
}

template <class T>
void write_value(const T& value, int depth, JsonOut& out);

// An object of the entries that `for_each_entry(entry)` hands to `entry` as (name, value).
template <class ForEachEntry>
void write_object(ForEachEntry&& for_each_entry, int depth, JsonOut& out) {
  out.put('{');
  bool first = true;
  for_each_entry([&](std::string_view name, const auto& value) {
    open_entry(std::exchange(first, false), depth, out);
    write_text(name, out);
    out.key_separator();
    write_value(value, depth + 1, out);
  });
  close_container('}', first, depth, out);
}

template <class T>
void write_value(const T& value, int depth, JsonOut& out) {
  if constexpr (is_described_v<T>) {
    write_object([&](const auto& entry) { for_each_field(value, entry); }, depth, out);
  } else if constexpr (std::same_as<T, PackageView>) {
    // The form of the records the view holds, its tiles' data read where it lies.
    write_object(
        [&](const auto& entry) {
          for_each_field<Application>(
              [&](const auto& field) { entry(field.name, view_field(value, field)); });
        },
        depth, out);
  } else if constexpr (is_described_enum_v<T>) {
    write_scalar(Json(enum_name(value)), out);
  } else if constexpr (detail::is_blob_v<T>) {
    write_blob(value, out);
  } else if constexpr (detail::is_list_v<T>) {
    out.put('[');
    for (std::size_t i = 0; i < value.size(); ++i) {
      open_entry(i == 0, depth, out);
      write_value(value[i], depth + 1, out);
    }
    close_container(']', value.empty(), depth, out);
  } else if constexpr (std::integral<T> && !std::same_as<T, bool>) {
    write_integer(value, out);
  } else if constexpr (std::same_as<T, std::string> || std::same_as<T, std::string_view>) {
    write_text(value, out);
  } else {
    write_scalar(Json(value), out);
  }
}

template <class T>
void stream_json(const T& value, std::ostream& stream) {
  JsonOut out(&stream);
  write_value(value, 0, out);
  out.put('\n');
  out.flush();
}

}  // namespace

template <class Record>
requires is_described_v<Record> std::string to_json(const Record& record) {
  JsonOut out(nullptr);
  write_value(record, 0, out);
  out.put('\n');
  return out.take();
}

template <class Record>
requires is_described_v<Record>
void write_json(const Record& record, std::ostream& stream) {
  stream_json(record, stream);
}

void write_json(const PackageView& view, std::ostream& stream) {
  stream_json(view, stream);
}

template <class T>
void detail::append_compact_json(const T& value, std::string& text) {
  JsonOut out(std::move(text));
  write_value(value, 0, out);
  text = out.take();
}

template void detail::append_compact_json(const std::string_view&, std::string&);
template void detail::append_compact_json(const std::string&, std::string&);
template void detail::append_compact_json(const std::uint32_t&, std::string&);
template void detail::append_compact_json(const std::uint64_t&, std::string&);
template void detail::append_compact_json(const double&, std::string&);
template void detail::append_compact_json(const StepKind&, std::string&);
template void detail::append_compact_json(const std::vector<ProfileMetadata>&, std::string&);
template void detail::append_compact_json(const std::vector<ProfileExchangeActivity>&,
                                          std::string&);

#define VYR_INSTANTIATE_TO_JSON(Record)                        \
  template VYR_PACKAGE_API std::string to_json(const Record&); \
  template VYR_PACKAGE_API void write_json(const Record&, std::ostream&);
VYR_FOR_EACH_DESCRIBED_RECORD(VYR_INSTANTIATE_TO_JSON)

}  // namespace vyr_package
