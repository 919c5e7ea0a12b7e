/*
 * Escapes and measures the text placed in the SVG. Widths are estimated per UTF-8 character:
 * continuation bytes add nothing and each lead byte carries a fixed width in ems, so text_width
 * and fitted_label agree on what fits. shortened and fitted_label cut only at character boundaries
 * and append an ellipsis.
 */
#include "svg_text.hpp"

#include <cstdio>

namespace vyr_tool {

namespace {

constexpr std::string_view kReplacement = "\xef\xbf\xbd";  // U+FFFD
constexpr std::string_view kEllipsis = "\u2026";

// U+FFFE and U+FFFF, the two characters above the controls that XML 1.0 forbids (a surrogate
// cannot occur in UTF-8): EF BF BE and EF BF BF.
bool is_xml_noncharacter(std::string_view text, std::size_t i) {
  // The bounds check makes sure the third byte exists before it is read.
  return text.substr(i, 2) == "\xef\xbf" && i + 2 < text.size() &&
         (text[i + 2] == '\xbe' || text[i + 2] == '\xbf');
}

bool is_continuation(char c) {
  return (static_cast<unsigned char>(c) & 0xC0) == 0x80;
}

// Widths in ems, above those of DejaVu Sans, Liberation Sans and Arial for the same character.
double char_width(char c) {
  if (static_cast<unsigned char>(c) >= 0x80) return 1.25;  // the lead byte of any other character
  if (c == 'm' || c == 'w' || c == 'M' || c == 'W' || c == '@' || c == '%') return 1.05;
  if (c >= 'A' && c <= 'Z') return 0.82;
  if (c == ' ' || c == '.' || c == ',' || c == ':' || c == ';' || c == 'i' || c == 'l' ||
      c == 'j' || c == '\'' || c == '|' || c == '!')
    return 0.4;
  return 0.66;
}

}  // namespace

std::string xml_text(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (is_xml_noncharacter(text, i)) {
      out += kReplacement;
      // Together with the loop's ++i, this skips all three bytes of the sequence.
      i += 2;
      continue;
    }
    switch (c) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '"':
        out += "&quot;";
        break;
      case '\'':
        out += "&apos;";
        break;
      default:
        // Bytes at 0x80 and above pass unchanged, so multibyte UTF-8 characters survive.
        if (static_cast<unsigned char>(c) < 0x20 && c != '\t' && c != '\n' && c != '\r')
          out += kReplacement;
        else
          out += c;
    }
  }
  return out;
}

std::string shortened(std::string_view text, std::size_t max_bytes) {
  if (text.size() <= max_bytes) return std::string(text);
  std::size_t end = max_bytes;
  while (end > 0 && is_continuation(text[end])) --end;
  return std::string(text.substr(0, end)) + std::string(kEllipsis);
}

std::string number(double value) {
  char text[32];
  std::snprintf(text, sizeof text, "%.3f", value);
  std::string s = text;
  // Strips zeros, then a bare point: 2.500 gives 2.5, 3.000 gives 3, and -0.0004 prints as -0.000,
  // which becomes -0 and then 0.
  s.erase(s.find_last_not_of('0') + 1);
  if (s.back() == '.') s.pop_back();
  if (s == "-0") s = "0";
  return s;
}

double text_width(std::string_view text, double font_size) {
  double ems = 0;
  for (const char c : text) {
    if (!is_continuation(c)) ems += char_width(c);
  }
  return ems * font_size;
}

std::string fitted_label(std::string_view text, double font_size, double width) {
  if (text_width(text, font_size) <= width) return std::string(text);
  // Room excludes the ellipsis, so the kept prefix plus the ellipsis stays within width.
  const double room = width - text_width(kEllipsis, font_size);
  double used = 0;
  std::size_t end = 0, characters = 0;
  while (end < text.size()) {
    std::size_t next = end + 1;
    while (next < text.size() && is_continuation(text[next])) ++next;
    // Charges each character by its lead byte, as text_width does.
    used += char_width(text[end]) * font_size;
    if (used > room) break;
    end = next;
    ++characters;
  }
  if (characters < 2) return {};
  return std::string(text.substr(0, end)) + std::string(kEllipsis);
}

}  // namespace vyr_tool
