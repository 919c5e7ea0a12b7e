#pragma once

// The records of an application package and the operations on it.

#include <cstdint>
#include <iosfwd>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "vyr_package/profile.hpp"
#include "vyr_package/result.hpp"

namespace vyr_package {

struct Segment {
  std::uint32_t address = 0;
  std::uint32_t memory_size = 0;
  std::vector<std::uint8_t> data;
  std::uint32_t flags = 0;
  friend bool operator==(const Segment&, const Segment&) = default;
};

struct TileImage {
  std::uint32_t physical_tile = 0;
  std::uint32_t entry_point = 0;
  std::uint32_t command_address = 0;
  std::uint32_t diagnostic_address = 0;
  std::vector<Segment> segments;
  friend bool operator==(const TileImage&, const TileImage&) = default;
};

struct RegionSlice {
  std::uint32_t tile = 0;
  std::uint32_t tile_address = 0;
  std::uint64_t file_offset = 0;
  std::uint64_t size = 0;
  friend bool operator==(const RegionSlice&, const RegionSlice&) = default;
};

struct Binding {
  std::string name;
  std::string dtype;
  std::vector<std::uint32_t> shape;
  std::vector<RegionSlice> slices;

  // The extent of the binding's byte image: the furthest end of any slice, 0 without slices.
  Result<std::uint64_t> byte_len() const;

  friend bool operator==(const Binding&, const Binding&) = default;
};

struct HostPage {
  std::uint32_t index = 0;
  std::uint64_t size = 0;
  friend bool operator==(const HostPage&, const HostPage&) = default;
};

struct HostSlice {
  std::uint32_t page = 0;
  std::uint64_t page_offset = 0;
  std::uint64_t file_offset = 0;
  std::uint64_t size = 0;
  friend bool operator==(const HostSlice&, const HostSlice&) = default;
};

struct HostCall {
  std::string name;
  std::uint32_t command = 0;
  std::uint32_t phases = 0;
  std::vector<HostSlice> inputs;
  std::vector<HostSlice> outputs;
  std::uint32_t invocations = 0;
  std::vector<std::uint32_t> input_batch_ends;
  std::vector<std::uint32_t> output_batch_ends;
  friend bool operator==(const HostCall&, const HostCall&) = default;
};

struct HostExchange {
  std::uint32_t startup_mark = 0;
  std::uint32_t command_page = 0;
  std::uint64_t command_offset = 0;
  std::vector<HostPage> pages;
  std::vector<std::uint32_t> attach_order;
  std::vector<HostCall> calls;
  friend bool operator==(const HostExchange&, const HostExchange&) = default;
};

struct EntryPoint {
  std::string name;
  std::uint32_t command = 0;
  std::uint32_t external_syncs = 0;
  friend bool operator==(const EntryPoint&, const EntryPoint&) = default;
};

struct DeviceConfigWrite {
  std::uint32_t offset = 0;
  std::uint32_t value = 0;
  friend bool operator==(const DeviceConfigWrite&, const DeviceConfigWrite&) = default;
};

struct TileProfilePlan {
  std::uint32_t physical_tile = 0;
  std::vector<ProfileStep> steps;
  friend bool operator==(const TileProfilePlan&, const TileProfilePlan&) = default;
};

struct DebugSymbol {
  std::string name;
  std::uint32_t address = 0;
  friend bool operator==(const DebugSymbol&, const DebugSymbol&) = default;
};

// A region whose physical_tile is kUnboundDebugRegionTile belongs to no single tile.
inline constexpr std::uint32_t kUnboundDebugRegionTile = 0xFFFFFFFF;

struct DebugRegion {
  std::uint32_t physical_tile = 0;
  std::uint32_t address = 0;
  std::uint32_t size = 0;
  std::string name;
  friend bool operator==(const DebugRegion&, const DebugRegion&) = default;
};

// The tile memory window that every package describes: [0x4c000, 0xe8000).
inline constexpr std::uint32_t kTileMemoryBase = 0x4c000;
inline constexpr std::uint32_t kTileMemorySize = 0x9c000;
inline constexpr std::uint32_t kTileMemoryEnd = kTileMemoryBase + kTileMemorySize;

// The name of the output that carries the device's cycle counters.
inline constexpr std::string_view kProfileCyclesOutput = "profile.cycles";

// An output binding and the offset at which it starts in the runtime output buffer. The
// binding is a reference into the Application it was looked up in.
struct OutputBinding {
  const Binding& binding;
  std::uint64_t base;
};

// Where a tile's flat memory image is loaded and how long it is, without building it.
struct TileGeometry {
  std::uint32_t load_base = 0;   // the lowest segment address
  std::uint32_t image_size = 0;  // from load_base to the highest segment end
  friend bool operator==(const TileGeometry&, const TileGeometry&) = default;
};

struct Application {
  std::string compiler_version = "0.1.0";
  std::vector<TileImage> tiles;
  std::vector<Binding> inputs;
  std::vector<Binding> outputs;
  std::vector<Binding> weights;
  HostExchange host_exchange;
  std::vector<EntryPoint> entry_points;
  std::vector<DeviceConfigWrite> device_config_writes;
  std::vector<TileProfilePlan> profile_tiles;
  std::vector<DebugSymbol> debug_symbols;
  std::vector<DebugRegion> debug_regions;

  // Checks internal consistency; the first broken rule is reported.
  Result<void> validate() const;

  // Validates, then appends one package message to `output`; nothing is appended on failure.
  Result<void> write(std::vector<std::uint8_t>& output) const;
  // Reads one package message from the start of `input`; bytes after it are not examined.
  static Result<Application> read(std::span<const std::uint8_t> input);
  // Reads one package message from the stream's position, consuming exactly its bytes.
  static Result<Application> read(std::istream& input);

  // The load base and size of a tile's image, without building it.
  Result<TileGeometry> tile_geometry(std::uint32_t physical_tile) const;
  // The flat memory image of one tile, starting at its lowest segment address.
  Result<std::vector<std::uint8_t>> tile_image(std::uint32_t physical_tile) const;
  // Finds an output and where it starts in the runtime output buffer.
  Result<OutputBinding> output_binding(std::string_view name) const;
  // Pairs each profiling plan with its tile's cycle counters in the runtime output buffer.
  Result<ProfileReport> profile_report(std::span<const std::uint8_t> output,
                                       std::uint64_t clock_hz) const;

  friend bool operator==(const Application&, const Application&) = default;
};

// Checks one direction's batch boundaries of a host call against its slice count.
// `direction` ("input" or "output") is used only in messages.
Result<void> validate_host_batch_ends(const HostCall& call, std::string_view direction,
                                      std::span<const std::uint32_t> ends, std::size_t slice_count);

std::ostream& operator<<(std::ostream& os, const Segment& value);
std::ostream& operator<<(std::ostream& os, const TileImage& value);
std::ostream& operator<<(std::ostream& os, const RegionSlice& value);
std::ostream& operator<<(std::ostream& os, const Binding& value);
std::ostream& operator<<(std::ostream& os, const HostPage& value);
std::ostream& operator<<(std::ostream& os, const HostSlice& value);
std::ostream& operator<<(std::ostream& os, const HostCall& value);
std::ostream& operator<<(std::ostream& os, const HostExchange& value);
std::ostream& operator<<(std::ostream& os, const EntryPoint& value);
std::ostream& operator<<(std::ostream& os, const DeviceConfigWrite& value);
std::ostream& operator<<(std::ostream& os, const TileProfilePlan& value);
std::ostream& operator<<(std::ostream& os, const DebugSymbol& value);
std::ostream& operator<<(std::ostream& os, const DebugRegion& value);
std::ostream& operator<<(std::ostream& os, const Application& value);
std::ostream& operator<<(std::ostream& os, const OutputBinding& value);

}  // namespace vyr_package
