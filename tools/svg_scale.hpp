#pragma once

// Where addresses fall in the memory map: a range of tile memory drawn across a fixed width, the
// boxes clipped to it and never thinner than can be seen, and the axis ticks spaced by the width
// of their labels.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace vyr_tool {

// The addresses [begin, end).
struct AddressRange {
  std::uint64_t begin = 0;
  std::uint64_t end = 0;
  friend bool operator==(const AddressRange&, const AddressRange&) = default;
};

// A horizontal extent in pixels.
struct Extent {
  double x = 0;
  double width = 0;
};

// Every box is at least this wide, so that a 1-byte item of a 600 KiB window still shows.
inline constexpr double kMinBoxWidth = 3;

class AddressScale {
 public:
  AddressScale(AddressRange range, double left, double width);

  const AddressRange& range() const { return range_; }
  double left() const { return left_; }
  double right() const { return left_ + width_; }
  double width() const { return width_; }
  double x_of(std::uint64_t address) const;

  // The drawn extent of the `size` bytes at `start`: clipped to the range, at least kMinBoxWidth
  // wide and kept inside the plot; none when no byte of it (or, when empty, its address) is in
  // the range.
  std::optional<Extent> extent(std::uint64_t start, std::uint64_t size) const;

 private:
  AddressRange range_;
  double left_, width_;
};

// [begin, end) widened outwards to round addresses (a power of two near an eighth of its size),
// within `limit`, so that the axis starts and ends on a tick.
AddressRange rounded_out(AddressRange used, AddressRange limit);

struct Tick {
  std::uint64_t address;
  double x;
  std::string label;
};

// Ticks at the range's ends and at multiples of the smallest power of two whose labels, centred on
// their ticks and drawn at `font_size`, stay apart by a gap; an end's label displaces a tick too
// close to it.
std::vector<Tick> axis_ticks(const AddressScale& scale, double font_size);

// The gap that axis_ticks keeps between the labels' boxes.
inline constexpr double kTickLabelGap = 8;

}  // namespace vyr_tool
