/*
 * Maps tile-memory addresses linearly onto the plot's width and derives from that mapping the
 * clipped box extents, a range widened to round bounds, and the axis ticks. extent clips its bytes
 * to the range before converting them with x_of. axis_ticks turns bytes per pixel into a
 * power-of-two step wide enough for the longest label.
 */
#include "svg_scale.hpp"

#include <algorithm>
#include <bit>

#include "svg_text.hpp"
#include "text_format.hpp"

namespace vyr_tool {

AddressScale::AddressScale(AddressRange range, double left, double width)
    : range_(range), left_(left), width_(width) {}

double AddressScale::x_of(std::uint64_t address) const {
  const double offset = static_cast<double>(address) - static_cast<double>(range_.begin);
  // The range's begin lands on left_ and its end on right(). Addresses outside the range land
  // outside the plot.
  return left_ + offset * width_ / static_cast<double>(range_.end - range_.begin);
}

std::optional<Extent> AddressScale::extent(std::uint64_t start, std::uint64_t size) const {
  const std::uint64_t from = std::max(start, range_.begin);
  const std::uint64_t to =
      std::min(size > UINT64_MAX - start ? UINT64_MAX : start + size, range_.end);
  // An empty item counts when its address lies in [begin, end], end included, so a zero-size item
  // at the range's end still gets a minimum-width box.
  if (size > 0 ? from >= to : start < range_.begin || start > range_.end) return std::nullopt;
  const double x = x_of(from);
  const double width = std::max(x_of(to) - x, kMinBoxWidth);
  // The box is moved left when needed so that a widened box near the right edge stays inside the
  // plot.
  return Extent{std::min(x, right() - width), width};
}

AddressRange rounded_out(AddressRange used, AddressRange limit) {
  const std::uint64_t size = used.end - used.begin;
  // For example, used 0x1234–0x5234 has size 0x4000, an eighth is 0x800, so the step is 0x800.
  // That widens the range to 0x1000–0x5800, then clamps it to limit.
  const std::uint64_t step = std::bit_floor(std::max<std::uint64_t>(size / 8, 16));
  const std::uint64_t begin = used.begin / step * step;
  const std::uint64_t end = (used.end + step - 1) / step * step;
  return {std::max(begin, limit.begin), std::min(end, limit.end)};
}

namespace {

// The smallest power of two of bytes that spans `pixels` on the scale.
std::uint64_t step_spanning(const AddressScale& scale, double pixels) {
  const double bytes_per_pixel =
      static_cast<double>(scale.range().end - scale.range().begin) / scale.width();
  const double bytes = std::max(1.0, pixels * bytes_per_pixel);
  // Adding one before bit_ceil gives a power strictly above the byte count: 100 gives 128, and 128
  // gives 256.
  return std::bit_ceil(static_cast<std::uint64_t>(bytes) + 1);
}

}  // namespace

std::vector<Tick> axis_ticks(const AddressScale& scale, double font_size) {
  const AddressRange& range = scale.range();
  // Addresses grow with the range, so its end has the longest label.
  const double spacing = text_width(hex(range.end), font_size) + kTickLabelGap;
  const std::uint64_t step = step_spanning(scale, spacing);
  std::vector<Tick> ticks = {{range.begin, scale.x_of(range.begin), hex(range.begin)}};
  // A tick is kept only when it lies at least spacing from the last kept one. This matters next to
  // an unaligned begin.
  for (std::uint64_t a = range.begin / step * step + step; a < range.end; a += step) {
    if (scale.x_of(a) - ticks.back().x >= spacing) ticks.push_back({a, scale.x_of(a), hex(a)});
  }
  const double end_x = scale.x_of(range.end);
  // The end tick always stays, so a tick crowding it is dropped. The begin tick is never dropped.
  if (ticks.size() > 1 && end_x - ticks.back().x < spacing) ticks.pop_back();
  ticks.push_back({range.end, end_x, hex(range.end)});
  return ticks;
}

}  // namespace vyr_tool
