#pragma once

// Where each sample of a report lies in time. The device's cycle counters are 32 bits wide and
// wrap (every 2.9 s at 1.5 GHz), so raw readings cannot be plotted or subtracted; every form of a
// report (its rows, CSV, JSON Lines, Python, the trace) places samples with this one rule:
//
// - Within a tile, samples are in execution order and the counter advances by less than 2^32
//   cycles between two consecutive readings (a step's start and end, one step's end and the next
//   step's start). Each of those gaps is taken modulo 2^32, so a counter that wrapped once between
//   two readings still moves forward. A gap of 2^32 cycles or more cannot be told from a shorter
//   one: the readings do not record it.
// - Across tiles, the counters are one device clock, so the first readings of any two tiles lie
//   within 2^31 cycles of each other: a tile whose first reading is smaller by more than 2^31
//   read it after the counter wrapped, and starts after the others.
// - Time 0 is the earliest first reading of any tile.

#include <cstdint>
#include <optional>
#include <vector>

#include "vyr_package/export.hpp"
#include "vyr_package/profile.hpp"

namespace vyr_package {

// Cycles between two 32-bit counter readings, modulo 2^32: a counter that wrapped between them is
// never measured as a negative or huge duration.
constexpr std::uint32_t cycles_between(std::uint32_t start, std::uint32_t end) {
  return end - start;
}

// A sample's start and end on the run's unwrapped timeline, in cycles from its first sample.
struct SamplePlacement {
  std::uint64_t start = 0;
  std::uint64_t end = 0;
};

// Where each tile's first sample starts, in cycles from the run's first sample, in the order of
// report.tiles; 0 for a tile without samples.
VYR_PACKAGE_API std::vector<std::uint64_t> tile_origins(const ProfileReport& report);

// Places one tile's samples on the run's timeline: place() is called once per sample, in order.
class TileTimeline {
 public:
  explicit constexpr TileTimeline(std::uint64_t origin) : position_(origin) {}

  constexpr SamplePlacement place(const CycleSample& sample) {
    if (previous_end_) position_ += cycles_between(*previous_end_, sample.start_cycle);
    const std::uint64_t start = position_;
    position_ += cycles_between(sample.start_cycle, sample.end_cycle);
    previous_end_ = sample.end_cycle;
    return {start, position_};
  }

 private:
  std::uint64_t position_;
  std::optional<std::uint32_t> previous_end_;
};

}  // namespace vyr_package
