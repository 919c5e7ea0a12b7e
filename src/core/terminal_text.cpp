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

}  // namespace

std::string escape_for_terminal(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto byte = static_cast<unsigned char>(text[i]);
    if (byte == '\n') {
      out += "\\n";
    } else if (byte == '\\') {
      out += "\\\\";
    } else if (byte < 0x20) {
      append_hex_escape(out, byte);
    } else if (const std::size_t control = detail::unquoted_control_at(text, i).bytes) {
      // Every byte of the control's UTF-8 form is shown.
      for (std::size_t k = 0; k < control; ++k)
        append_hex_escape(out, static_cast<unsigned char>(text[i + k]));
      i += control - 1;
    } else {
      out += text[i];
    }
  }
  return out;
}

std::size_t escape_controls(std::string_view text, std::string& out, bool more_follows) {
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto byte = static_cast<unsigned char>(text[i]);
    if (byte == '\n' || byte == '\r' || byte == '\t') {
      out += text[i];
    } else if (byte < 0x20) {
      append_hex_escape(out, byte);
    } else if (const std::size_t control = detail::unquoted_control_at(text, i).bytes) {
      for (std::size_t k = 0; k < control; ++k)
        append_hex_escape(out, static_cast<unsigned char>(text[i + k]));
      i += control - 1;
    } else if (more_follows && byte >= 0xc2 && text.size() - i < 3) {
      return i;  // perhaps the start of a control whose rest comes in the next piece
    } else {
      out += text[i];
    }
  }
  return text.size();
}

std::string shown_text(std::string_view text) {
  if (text.size() <= kShownTextBytes) return escape_for_terminal(text);
  std::string shown =
      escape_for_terminal(text.substr(0, utf8_prefix_length(text, kShownTextBytes)));
  shown += "\u2026";
  return shown;
}

}  // namespace vyr_package
