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

}  // namespace vyr_package
