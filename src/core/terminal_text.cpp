#include "vyr_package/terminal_text.hpp"

#include "core/message_format.hpp"
#include "core/terminal_controls.hpp"

namespace vyr_package {

namespace {

void append_hex_escape(std::string& out, unsigned char byte) {
  out += "\\x";
  out += detail::kHexDigits[byte >> 4];
  out += detail::kHexDigits[byte & 0xf];
}

// The one walk of both escapings: controls become \xNN, every byte of their UTF-8 form shown. A
// text for a person (`keep_layout` false) also shows its line feeds and backslashes escaped, so
// that it cannot start a line of its own and its escapes read one way; data keeps its layout.
// Returns the bytes consumed: all, or those before a control perhaps cut off when `more_follows`.
std::size_t escape(std::string_view text, std::string& out, bool keep_layout, bool more_follows) {
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto byte = static_cast<unsigned char>(text[i]);
    if (keep_layout && (byte == '\n' || byte == '\r' || byte == '\t' || byte == '\\')) {
      out += text[i];
    } else if (byte == '\n') {
      out += "\\n";
    } else if (byte == '\\') {
      out += "\\\\";
    } else if (byte < 0x20) {
      append_hex_escape(out, byte);
    } else if (const std::size_t control = detail::unquoted_control_at(text, i).bytes) {
      for (std::size_t k = 0; k < control; ++k)
        append_hex_escape(out, static_cast<unsigned char>(text[i + k]));
      i += control - 1;
    } else if (more_follows && byte >= 0xc2 && text.size() - i < 3) {
      return i;
    } else {
      out += text[i];
    }
  }
  return text.size();
}

}  // namespace

std::string escape_for_terminal(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  escape(text, out, false, false);
  return out;
}

std::size_t escape_controls(std::string_view text, std::string& out, bool more_follows) {
  return escape(text, out, true, more_follows);
}

std::string shown_text(std::string_view text) {
  if (text.size() <= kShownTextBytes) return escape_for_terminal(text);
  std::string shown =
      escape_for_terminal(text.substr(0, utf8_prefix_length(text, kShownTextBytes)));
  shown += "\u2026";
  return shown;
}

}  // namespace vyr_package
