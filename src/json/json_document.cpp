// Builds the document through nlohmann-json's SAX interface, so that every limit is checked at the
// token that breaks it: ten million '[' stop at the first one too many.

#include "json/json_document.hpp"

#include <algorithm>
#include <cstdint>
#include <limits>
#include <vector>

namespace vyr_package::detail {

namespace {

int hex_digit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

std::optional<std::size_t> decode_hex(std::string_view text, Blob& bytes) {
  bytes.resize(text.size() / 2);
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    const int high = hex_digit(text[2 * i]);
    const int low = hex_digit(text[2 * i + 1]);
    if (high < 0 || low < 0) return 2 * i;
    bytes[i] = static_cast<std::uint8_t>(high << 4 | low);
  }
  return std::nullopt;
}

namespace {

// nlohmann-json's error id for a number too large for a double.
constexpr int kNumberOverflow = 406;

// Line and column (from 1) of the byte at `offset`.
std::string line_column(std::string_view text, std::size_t offset) {
  const std::string_view before = text.substr(0, std::min(offset, text.size()));
  const std::size_t line =
      1 + static_cast<std::size_t>(std::count(before.begin(), before.end(), '\n'));
  const std::size_t line_start = before.rfind('\n');
  const std::size_t column =
      before.size() - (line_start == std::string_view::npos ? 0 : line_start + 1) + 1;
  return std::to_string(line) + ":" + std::to_string(column);
}

// Where the first container opens beyond `max_depth`. Called only after the parser stopped there,
// so the text before it is valid JSON and brackets inside strings are the only ones to skip.
std::size_t first_opening_beyond(std::string_view text, std::size_t max_depth) {
  std::size_t depth = 0;
  bool in_string = false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (in_string) {
      if (c == '\\')
        ++i;
      else if (c == '"')
        in_string = false;
    } else if (c == '"') {
      in_string = true;
    } else if (c == '[' || c == '{') {
      if (++depth > max_depth) return i;
    } else if (c == ']' || c == '}') {
      --depth;
    }
  }
  return text.size();
}

class DocumentBuilder final : public nlohmann::json_sax<Json> {
 public:
  explicit DocumentBuilder(DocumentLimits limits) : limits_(limits) {}

  bool null() override { return add(nullptr) != nullptr; }
  bool boolean(bool value) override { return add(value) != nullptr; }
  bool number_integer(number_integer_t value) override { return add(value) != nullptr; }
  bool number_unsigned(number_unsigned_t value) override { return add(value) != nullptr; }
  bool number_float(number_float_t value, const string_t&) override {
    return add(value) != nullptr;
  }
  bool string(string_t& value) override {
    if (auto bytes = blob_bytes(value)) return add(Json::binary(std::move(*bytes))) != nullptr;
    return add(std::move(value)) != nullptr;
  }
  bool binary(binary_t& value) override { return add(Json::binary(std::move(value))) != nullptr; }

  bool start_object(std::size_t) override { return open(Json::object()); }
  bool start_array(std::size_t) override { return open(Json::array()); }
  bool end_object() override { return close(); }
  bool end_array() override { return close(); }

  bool key(string_t& key) override {
    Frame& frame = open_.back();
    if (frame.container->contains(key)) return refuse(child_path(path(), key) + ": duplicate key");
    if (frame.container->size() >= limits_.max_keys) {
      return refuse(child_path(path(), key) + ": an object has at most " +
                    std::to_string(limits_.max_keys) + " keys");
    }
    frame.key = std::move(key);
    return true;
  }

  bool parse_error(std::size_t position, const std::string&,
                   const nlohmann::detail::exception& error) override {
    if (error.id == kNumberOverflow) {
      // The walk names the field and its range, as for any other number it refuses.
      overflow_path_ = value_path();
      add(std::numeric_limits<double>::infinity());
      return false;
    }
    error_position_ = position;
    error_text_ = error.what();
    if (const auto start = error_text_.find("syntax error"); start != std::string::npos) {
      error_text_ = error_text_.substr(start);
    }
    return false;
  }

  Json& document() { return document_; }
  const std::optional<std::string>& overflow_path() const { return overflow_path_; }
  bool too_deep() const { return too_deep_; }
  const std::string& refusal() const { return refusal_; }
  std::size_t error_position() const { return error_position_; }
  const std::string& error_text() const { return error_text_; }

 private:
  struct Frame {
    Json* container;
    std::string key;  // the key of the value to come, in an object
  };

  // The bytes a string under a blob key spells in hexadecimal byte pairs, if it does.
  std::optional<Blob> blob_bytes(const string_t& text) const {
    if (open_.empty() || !open_.back().container->is_object() || text.size() % 2 != 0 ||
        std::find(limits_.blob_keys.begin(), limits_.blob_keys.end(), open_.back().key) ==
            limits_.blob_keys.end()) {
      return std::nullopt;
    }
    Blob bytes;
    if (decode_hex(text, bytes)) return std::nullopt;
    return bytes;
  }

  // Places a value where the text has it: the whole document, the next element, or the value of
  // the last key.
  Json* add(Json&& value) {
    if (open_.empty()) {
      document_ = std::move(value);
      return &document_;
    }
    Frame& frame = open_.back();
    if (frame.container->is_array()) {
      frame.container->push_back(std::move(value));
      return &frame.container->back();
    }
    Json& entry = (*frame.container)[frame.key];
    entry = std::move(value);
    return &entry;
  }

  bool open(Json&& container) {
    if (open_.size() >= limits_.max_depth) {
      too_deep_ = true;
      return false;
    }
    open_.push_back(Frame{add(std::move(container)), {}});
    return true;
  }

  bool close() {
    open_.pop_back();
    return true;
  }

  bool refuse(std::string message) {
    refusal_ = std::move(message);
    return false;
  }

  // The path of the innermost open container.
  std::string path() const {
    std::string path;
    // Each open container is the last entry of the one around it.
    for (std::size_t i = 1; i < open_.size(); ++i) path = step(path, open_[i - 1], 1);
    return path;
  }

  // The path of the value the parser reads next.
  std::string value_path() const { return open_.empty() ? "" : step(path(), open_.back(), 0); }

  // The path of an entry of `frame`'s container: its current key, or its index counted back
  // `from_end` entries from the next one.
  static std::string step(const std::string& path, const Frame& frame, std::size_t from_end) {
    return frame.container->is_array() ? element_path(path, frame.container->size() - from_end)
                                       : child_path(path, frame.key);
  }

  DocumentLimits limits_;
  Json document_;
  std::vector<Frame> open_;
  std::optional<std::string> overflow_path_;
  bool too_deep_ = false;
  std::string refusal_;
  std::size_t error_position_ = 0;
  std::string error_text_;
};

}  // namespace

Result<ParsedDocument> parse_document(std::string_view text, std::string_view source,
                                      DocumentLimits limits) {
  const std::string file = source.empty() ? "" : std::string(source) + ":";
  // The parser takes a NUL byte for the end of the text, which would drop what follows unread.
  if (const std::size_t nul = text.find('\0'); nul != std::string_view::npos) {
    return PackageError::invalid(file + line_column(text, nul) +
                                 ": a NUL byte, which no JSON text holds");
  }
  DocumentBuilder builder(limits);
  if (Json::sax_parse(text.begin(), text.end(), &builder) || builder.overflow_path()) {
    return ParsedDocument{std::move(builder.document()), builder.overflow_path()};
  }
  if (!builder.refusal().empty()) {
    return PackageError::invalid(file + (file.empty() ? "" : " ") + builder.refusal());
  }
  if (builder.too_deep()) {
    return PackageError::invalid(file +
                                 line_column(text, first_opening_beyond(text, limits.max_depth)) +
                                 ": nested deeper than " + std::to_string(limits.max_depth) +
                                 " levels, more than the form has");
  }
  const std::size_t at = builder.error_position() == 0 ? 0 : builder.error_position() - 1;
  return PackageError::invalid(file + line_column(text, at) + ": " + builder.error_text());
}

}  // namespace vyr_package::detail
