// A tile as one thin row of the dense overview: the plot cut into narrow buckets, each coloured by
// the most specific use of any byte in it (a weight over the segment it lies in, say), one path
// per use, and the bytes the tile's segments occupy. A row's size depends on the bucket count,
// not on how many items the tile has, which keeps a map of thousands of tiles small.

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>

#include "svg_map_rows.hpp"
#include "svg_text.hpp"
#include "text_format.hpp"

namespace vyr_tool {

using namespace vyr_package;

namespace {

constexpr double kRowHeight = 8;
constexpr double kBucketWidth = 2;
constexpr double kFontSize = 7;

// In rising precedence: a bucket shows the last of these that covers any of its bytes.
enum Use : std::size_t { Zero, Data, Input, Output, Weight, UseCount };
constexpr std::array<const char*, UseCount> kUseClasses = {"segment-zero", "segment-data", "input",
                                                           "output", "weight"};

Use use_of(const char* slice_kind) {
  const std::string_view kind = slice_kind;
  return kind == "input" ? Input : kind == "output" ? Output : Weight;
}

// Per use, how many items cover each bucket, kept as differences so that an item costs the same
// whatever its size.
class UseBuckets {
 public:
  explicit UseBuckets(const AddressScale& scale)
      : scale_(scale), buckets_(static_cast<std::size_t>(scale.width() / kBucketWidth)) {
    for (auto& starts : changes_) starts.assign(buckets_ + 1, 0);
  }

  void add(Use use, std::uint64_t start, std::uint64_t size) {
    const AddressRange& range = scale_.range();
    const std::uint64_t from = std::max(start, range.begin);
    const std::uint64_t to =
        std::min(size > UINT64_MAX - start ? UINT64_MAX : start + size, range.end);
    if (from >= to) return;
    const std::size_t first = bucket(from, false);
    const std::size_t last = std::max(first + 1, bucket(to, true));
    ++changes_[use][first];
    --changes_[use][last];
  }

  // Per bucket, the use shown, or UseCount for none.
  std::vector<std::size_t> shown() const {
    std::vector<std::size_t> uses(buckets_, UseCount);
    std::array<long, UseCount> covering{};
    for (std::size_t b = 0; b < buckets_; ++b) {
      for (std::size_t use = 0; use < UseCount; ++use) {
        covering[use] += changes_[use][b];
        if (covering[use] > 0) uses[b] = use;
      }
    }
    return uses;
  }

  std::size_t size() const { return buckets_; }

 private:
  std::size_t bucket(std::uint64_t address, bool round_up) const {
    const double exact = (scale_.x_of(address) - scale_.left()) / kBucketWidth;
    const double at = round_up ? std::ceil(exact) : std::floor(exact);
    return std::min(static_cast<std::size_t>(std::max(at, 0.0)), buckets_);
  }

  const AddressScale& scale_;
  std::size_t buckets_;
  std::array<std::vector<long>, UseCount> changes_;
};

// One path per use: a thick stroke along the row for each run of buckets showing it.
void draw_runs(std::string& svg, const AddressScale& scale, const std::vector<std::size_t>& uses,
               double middle) {
  for (std::size_t use = 0; use < UseCount; ++use) {
    std::string d;
    double pen = 0;
    for (std::size_t b = 0; b < uses.size(); ++b) {
      if (uses[b] != use || (b > 0 && uses[b - 1] == use)) continue;
      std::size_t end = b;
      while (end < uses.size() && uses[end] == use) ++end;
      const double x = scale.left() + kBucketWidth * static_cast<double>(b);
      // Appended piece by piece: g++ 12 at -O3 warns falsely (-Wrestrict) of "x" + std::string.
      if (d.empty()) {
        d.append("M").append(number(x)).append(" ").append(number(middle));
      } else {
        d.append("m").append(number(x - pen)).append(" 0");
      }
      d.append("h").append(number(kBucketWidth * static_cast<double>(end - b)));
      pen = scale.left() + kBucketWidth * static_cast<double>(end);
    }
    if (!d.empty())
      svg += "<path class=\"" + std::string(kUseClasses[use]) + "\" d=\"" + d + "\"/>";
  }
}

std::string kib_text(std::uint64_t bytes) {
  if (bytes < 1024) return std::to_string(bytes) + " B";
  char text[32];
  std::snprintf(text, sizeof text, "%.1f KiB", static_cast<double>(bytes) / 1024);
  return text;
}

// "tile 3: 2048 bytes in 1 segment (0.3 % of the window), 16 of data; 2 slices: ...".
std::string row_title(const TileView& tile, const std::array<std::uint64_t, UseCount>& bytes,
                      std::size_t slices) {
  const std::uint64_t used = bytes[Data] + bytes[Zero];
  char share[32];
  std::snprintf(share, sizeof share, "%.1f %%",
                100.0 * static_cast<double>(used) / static_cast<double>(kTileMemorySize));
  const std::size_t segments = tile.segments.size();
  return "tile " + std::to_string(tile.physical_tile) + ": " + std::to_string(used) + " bytes in " +
         std::to_string(segments) + (segments == 1 ? " segment (" : " segments (") + share +
         " of the window), " + std::to_string(bytes[Data]) + " of data; " + std::to_string(slices) +
         " slices: " + std::to_string(bytes[Input]) + " bytes input, " +
         std::to_string(bytes[Output]) + " output, " + std::to_string(bytes[Weight]) + " weight";
}

}  // namespace

double draw_overview_row(std::string& svg, const AddressScale& scale, const TileView& tile,
                         std::span<const SlicesByTile::Entry> slices, double top) {
  UseBuckets buckets(scale);
  std::array<std::uint64_t, UseCount> bytes{};
  for (const SegmentView& segment : tile.segments) {
    const std::uint64_t data = std::min<std::uint64_t>(segment.data.size(), segment.memory_size);
    buckets.add(Data, segment.address, data);
    buckets.add(Zero, segment.address + data, segment.memory_size - data);
    bytes[Data] += data;
    bytes[Zero] += segment.memory_size - data;
  }
  for (const auto& [key, s] : slices) {
    buckets.add(use_of(s.kind), s.slice->tile_address, s.slice->size);
    bytes[use_of(s.kind)] += s.slice->size;
  }
  const std::uint64_t used = bytes[Data] + bytes[Zero];
  svg += "<g class=\"overview-row\" id=\"tile-" + std::to_string(tile.physical_tile) +
         "\"><title>" + row_title(tile, bytes, slices.size()) + "</title>";
  const double baseline = top + kRowHeight / 2 + kFontSize / 3;
  svg += "<text x=\"" + number(scale.left() - 4) + "\" y=\"" + number(baseline) +
         "\" text-anchor=\"end\">tile " + std::to_string(tile.physical_tile) + "</text>";
  draw_runs(svg, scale, buckets.shown(), top + kRowHeight / 2);
  svg += "<text x=\"" + number(scale.right() + 4) + "\" y=\"" + number(baseline) + "\">" +
         kib_text(used) + "</text></g>\n";
  return kRowHeight;
}

}  // namespace vyr_tool
