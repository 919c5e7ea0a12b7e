/*
 * Draws the memory map's shared pieces as SVG text appended to one string: boxes placed by an
 * AddressScale with a hover title and a label trimmed to fit, rows grouped under repeated axes,
 * and a legend that wraps. draw_rows_with_axes calls the caller's draw_row for each row in order,
 * passing the running bottom as its top. It splices each group's tick lines back into the string
 * ahead of that group's rows, so the rows' boxes are painted over the lines. Each drawing function
 * returns a y coordinate below what it drew, which the caller uses to stack the next part.
 */
#include <algorithm>

#include "svg_map.hpp"
#include "svg_map_parts.hpp"
#include "svg_text.hpp"
#include "text_format.hpp"

namespace vyr_tool {

namespace {

constexpr double kLabelPadding = 2;
constexpr double kAxisBand = 18;  // the height of an axis' labels and tick marks
constexpr double kLegendFontSize = 11;
constexpr double kLegendLine = 18;

void draw_tick_labels(std::string& svg, const std::vector<Tick>& ticks, double baseline) {
  for (const Tick& tick : ticks) {
    svg += "<text x=\"" + number(tick.x) + "\" y=\"" + number(baseline) +
           "\" text-anchor=\"middle\">" + tick.label + "</text>\n";
  }
}

void draw_tick_lines(std::string& svg, const std::vector<Tick>& ticks, double top, double bottom) {
  for (const Tick& tick : ticks) {
    svg += "<line x1=\"" + number(tick.x) + "\" y1=\"" + number(top) + "\" x2=\"" + number(tick.x) +
           "\" y2=\"" + number(bottom) + "\"/>\n";
  }
}

// An axis above rows [first, last) with its tick lines down through them, put in before the rows
// (once their bottom is known) so that boxes cover them. Returns the rows' bottom.
double draw_axis_over_rows(std::string& svg, const std::vector<Tick>& ticks, double top,
                           std::size_t first, std::size_t last,
                           const std::function<double(std::size_t, double)>& draw_row) {
  svg += "<g class=\"axis\">\n";
  draw_tick_labels(svg, ticks, top + kAxisBand - 6);
  // This points inside the axis group, just before its closing tag. The tick lines can only be
  // drawn once the rows' bottom is known, so they are inserted here afterwards and still come
  // before the rows in paint order.
  const std::size_t lines_at = svg.size();
  svg += "</g>\n";
  // Rows start 2 px above the band's bottom, and the lines run 2 px past the last row. For
  // example, top 0 with three rows of 8 puts the rows at 16 to 40 and the lines at 16 to 42.
  const double rows_top = top + kAxisBand - 2;
  double bottom = rows_top;
  // Each call gets the current bottom as its top and returns its height, so the rows stack with no
  // gaps.
  for (std::size_t i = first; i < last; ++i) bottom += draw_row(i, bottom);
  std::string lines;
  draw_tick_lines(lines, ticks, rows_top, bottom + 2);
  svg.insert(lines_at, lines);
  return bottom;
}

}  // namespace

std::string range_text(std::uint64_t start, std::uint64_t size) {
  // The end shown is one past the last byte, matching the [begin, end) ranges used elsewhere.
  return hex(start) + "\u2013" + hex(start + size) + ", " + std::to_string(size) + " bytes";
}

bool draw_box(std::string& svg, const AddressScale& scale, const char* css_class,
              std::uint64_t start, std::uint64_t size, double y, double height,
              const std::string& what, std::string_view label, const char* label_class) {
  const auto extent = scale.extent(start, size);
  // Neither box nor label is drawn when no byte lies in the scale's range.
  if (!extent) return false;
  svg += "<rect class=\"" + std::string(css_class) + "\" x=\"" + number(extent->x) + "\" y=\"" +
         number(y) + "\" width=\"" + number(extent->width) + "\" height=\"" + number(height) +
         "\"><title>" + xml_text(what + ": " + range_text(start, size)) + "</title></rect>\n";
  // The label must fit with kLabelPadding on both sides. When fitted_label returns empty (fewer
  // than two characters fit), only the rect stays and false is returned.
  const std::string shown =
      fitted_label(label, kBoxLabelFontSize, extent->width - 2 * kLabelPadding);
  if (shown.empty()) return false;
  // The baseline a third of the font below the middle centres the letters' body.
  svg += "<text class=\"" + std::string(label_class) + "\" x=\"" +
         number(extent->x + kLabelPadding) + "\" y=\"" +
         number(y + height / 2 + kBoxLabelFontSize / 3) + "\">" + xml_text(shown) + "</text>\n";
  return true;
}

double draw_rows_with_axes(std::string& svg, const std::vector<Tick>& ticks, double top,
                           std::size_t rows, std::size_t rows_per_axis,
                           const std::function<double(std::size_t, double)>& draw_row) {
  std::size_t first = 0;
  // A do-while, so with zero rows one axis over no rows is still drawn before the closing one.
  // rows_per_axis must be above zero, or first never advances.
  do {
    const std::size_t last = std::min(rows, first + rows_per_axis);
    top = draw_axis_over_rows(svg, ticks, top, first, last, draw_row);
    first = last;
  } while (first < rows);
  svg += "<g class=\"axis\">\n";
  // The closing axis sits below the last rows, so its labels use a baseline 4 px under the band
  // rather than 6 px above the rows.
  draw_tick_labels(svg, ticks, top + kAxisBand - 4);
  svg += "</g>\n";
  return top + kAxisBand;
}

double draw_legend(std::string& svg, std::span<const std::pair<const char*, const char*>> keys,
                   double top) {
  constexpr double kSwatch = 10, kSwatchGap = 4, kItemGap = 16;
  double x = kLabelColumn;
  svg += "<g class=\"legend\">\n";
  for (const auto& [css_class, text] : keys) {
    const double width = kSwatch + kSwatchGap + text_width(text, kLegendFontSize);
    // A line wraps only once it already holds an item, so an item wider than the page is still
    // placed rather than wrapping forever.
    if (x > kLabelColumn && x + width > kPageWidth - kMargin) {
      x = kLabelColumn;
      top += kLegendLine;
    }
    svg += "<rect class=\"" + std::string(css_class) + "\" x=\"" + number(x) + "\" y=\"" +
           number(top) + "\" width=\"" + number(kSwatch) + "\" height=\"" + number(kSwatch) +
           "\"/><text x=\"" + number(x + kSwatch + kSwatchGap) + "\" y=\"" + number(top + 9) +
           "\">" + text + "</text>\n";
    x += width + kItemGap;
  }
  svg += "</g>\n";
  return top + kLegendLine;
}

}  // namespace vyr_tool
