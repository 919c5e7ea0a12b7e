#pragma once

// The rectangles and texts of a memory map, read back from its SVG text for geometry checks.

#include <string>
#include <string_view>
#include <vector>

namespace vyr_test {

struct SvgElement {
  std::string tag;        // "rect" or "text"
  std::string css_class;  // "" when none
  double x = 0, y = 0, width = 0, height = 0;
  std::string anchor;    // a text's text-anchor
  std::string content;   // a rect's title, a text's own characters; entities decoded
  bool in_axis = false;  // inside a <g class="axis">
};

inline std::string xml_decoded(std::string_view text) {
  static const std::pair<std::string_view, char> kEntities[] = {
      {"&lt;", '<'}, {"&gt;", '>'}, {"&quot;", '"'}, {"&apos;", '\''}, {"&amp;", '&'}};
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    bool replaced = false;
    for (const auto& [entity, character] : kEntities) {
      if (text.substr(i, entity.size()) == entity) {
        out += character;
        i += entity.size() - 1;
        replaced = true;
        break;
      }
    }
    if (!replaced) out += text[i];
  }
  return out;
}

inline std::string attribute(std::string_view attributes, std::string_view name) {
  std::string key = " ";  // appended: g++ 12 -O3 warns falsely (-Wrestrict) of " " + std::string
  key.append(name).append("=\"");
  const std::size_t at = attributes.find(key);
  if (at == std::string_view::npos) return {};
  const std::size_t from = at + key.size();
  return std::string(attributes.substr(from, attributes.find('"', from) - from));
}

inline double number_attribute(std::string_view attributes, std::string_view name) {
  const std::string value = attribute(attributes, name);
  return value.empty() ? 0 : std::stod(value);
}

// Every <rect> and <text> in document order. The map writes an element's markup on its own, with
// no nested element other than a <title>: a rect's content is its title, a text's skips it.
inline std::vector<SvgElement> svg_elements(std::string_view svg) {
  std::vector<SvgElement> elements;
  bool in_axis = false;
  for (std::size_t at = svg.find('<'); at != std::string_view::npos; at = svg.find('<', at + 1)) {
    const std::string_view rest = svg.substr(at + 1);
    if (rest.starts_with("g class=\"axis\">")) in_axis = true;
    if (rest.starts_with("/g>")) in_axis = false;
    if (!rest.starts_with("rect ") && !rest.starts_with("text ")) continue;
    const std::size_t close = rest.find('>');
    const std::string_view attributes = rest.substr(4, close - 4);
    SvgElement e{.tag = std::string(rest.substr(0, 4))};
    e.css_class = attribute(attributes, "class");
    e.x = number_attribute(attributes, "x");
    e.y = number_attribute(attributes, "y");
    e.width = number_attribute(attributes, "width");
    e.height = number_attribute(attributes, "height");
    e.anchor = attribute(attributes, "text-anchor");
    e.in_axis = in_axis;
    std::string_view body = attributes.ends_with("/") ? "" : rest.substr(close + 1);
    std::string_view title;
    if (body.starts_with("<title>")) {
      const std::size_t end = body.find("</title>");
      title = body.substr(7, end - 7);
      body = body.substr(end + 8);
    }
    e.content = xml_decoded(e.tag == "rect" ? title : body.substr(0, body.find('<')));
    elements.push_back(std::move(e));
  }
  return elements;
}

}  // namespace vyr_test
