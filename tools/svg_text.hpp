#pragma once

// Text in the memory map: XML-safe names, numbers as short attribute values, and how wide a text
// is drawn, estimated from its font size so that labels can be placed without a font at hand.

#include <cstddef>
#include <string>
#include <string_view>

namespace vyr_tool {

// Text for XML character data and attribute values: the five markup characters escaped, and the
// characters XML 1.0 cannot carry at all (controls other than tab and line ends, U+FFFE, U+FFFF)
// replaced by U+FFFD, so that a name can never break the document.
std::string xml_text(std::string_view text);

// `text` cut to at most `max_bytes` at a character boundary, an ellipsis marking the cut.
std::string shortened(std::string_view text, std::size_t max_bytes);

// A coordinate or length as an attribute value: at most three decimals, no trailing zeros.
std::string number(double value);

// An upper bound of the width of `text` (UTF-8) drawn in a sans-serif font of `font_size`
// pixels: generous per character, wide letters and non-ASCII characters more so, so that a label
// judged to fit does fit in the common fonts.
double text_width(std::string_view text, double font_size);

// `text` as it fits in `width` pixels at `font_size`: whole, or its longest prefix followed by
// an ellipsis when that keeps at least two characters; empty when not even that fits.
std::string fitted_label(std::string_view text, double font_size, double width);

}  // namespace vyr_tool
