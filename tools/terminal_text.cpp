/*
 * Copies the text byte by byte, turning line feeds, backslashes, C0 controls, DEL and the two-byte
 * UTF-8 form of C1 controls into visible escapes, with append_hex_escape spelling one byte as \xNN
 * in lower-case hexadecimal.
 */
#include "terminal_text.hpp"

namespace vyr_tool {

namespace {

void append_hex_escape(std::string& out, unsigned char byte) {
  constexpr char kDigits[] = "0123456789abcdef";
  out += "\\x";
  out += kDigits[byte >> 4];
  out += kDigits[byte & 0xf];
}

}  // namespace

std::string escape_for_terminal(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto byte = static_cast<unsigned char>(text[i]);
    // For example, bytes c2 9b become \xc2\x9b, while c2 a0 is kept as it is because a0 lies above
    // 9f.
    const bool c1_next = byte == 0xc2 && i + 1 < text.size() &&
                         static_cast<unsigned char>(text[i + 1]) >= 0x80 &&
                         static_cast<unsigned char>(text[i + 1]) <= 0x9f;
    if (byte == '\n') {
      out += "\\n";
    } else if (byte == '\\') {
      out += "\\\\";
    } else if (byte < 0x20 || byte == 0x7f) {
      append_hex_escape(out, byte);
    } else if (c1_next) {
      // A C1 control is the two bytes of its UTF-8 form; both are shown.
      append_hex_escape(out, byte);
      append_hex_escape(out, static_cast<unsigned char>(text[++i]));
    } else {
      out += text[i];
    }
  }
  return out;
}

}  // namespace vyr_tool
