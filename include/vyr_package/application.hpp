#pragma once

// The records of an application package and the operations on it.

#include <cstdint>
#include <filesystem>
#include <iosfwd>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "vyr_package/describe.hpp"
#include "vyr_package/export.hpp"
#include "vyr_package/output_file.hpp"
#include "vyr_package/profile.hpp"
#include "vyr_package/result.hpp"

namespace vyr_package {

struct VYR_PACKAGE_API Segment {
  std::uint32_t address = 0;
  std::uint32_t memory_size = 0;
  std::vector<std::uint8_t> data;
  std::uint32_t flags = 0;
  friend bool operator==(const Segment&, const Segment&) = default;
  friend constexpr auto describe(const Segment*) {
    return describe_record("Segment", make_field("address", &Segment::address),
                           make_field("memory_size", &Segment::memory_size),
                           make_field("data", &Segment::data),
                           make_field("flags", &Segment::flags));
  }
};

struct VYR_PACKAGE_API TileImage {
  std::uint32_t physical_tile = 0;
  std::uint32_t entry_point = 0;
  std::uint32_t command_address = 0;
  std::uint32_t diagnostic_address = 0;
  std::vector<Segment> segments;
  friend bool operator==(const TileImage&, const TileImage&) = default;
  friend constexpr auto describe(const TileImage*) {
    return describe_record("TileImage", make_field("physical_tile", &TileImage::physical_tile),
                           make_field("entry_point", &TileImage::entry_point),
                           make_field("command_address", &TileImage::command_address),
                           make_field("diagnostic_address", &TileImage::diagnostic_address),
                           make_field("segments", &TileImage::segments));
  }
};

struct VYR_PACKAGE_API RegionSlice {
  std::uint32_t tile = 0;
  std::uint32_t tile_address = 0;
  std::uint64_t file_offset = 0;
  std::uint64_t size = 0;
  friend bool operator==(const RegionSlice&, const RegionSlice&) = default;
  friend constexpr auto describe(const RegionSlice*) {
    return describe_record("RegionSlice", make_field("tile", &RegionSlice::tile),
                           make_field("tile_address", &RegionSlice::tile_address),
                           make_field("file_offset", &RegionSlice::file_offset),
                           make_field("size", &RegionSlice::size));
  }
};

struct VYR_PACKAGE_API Binding {
  std::string name;
  std::string dtype;
  std::vector<std::uint32_t> shape;
  std::vector<RegionSlice> slices;

  // The extent of the binding's byte image: the furthest end of any slice, 0 without slices.
  Result<std::uint64_t> byte_len() const;

  friend bool operator==(const Binding&, const Binding&) = default;
  friend constexpr auto describe(const Binding*) {
    return describe_record(
        "Binding", make_field("name", &Binding::name), make_field("dtype", &Binding::dtype),
        make_field("shape", &Binding::shape), make_field("slices", &Binding::slices));
  }
};

struct VYR_PACKAGE_API HostPage {
  std::uint32_t index = 0;
  std::uint64_t size = 0;
  friend bool operator==(const HostPage&, const HostPage&) = default;
  friend constexpr auto describe(const HostPage*) {
    return describe_record("HostPage", make_field("index", &HostPage::index),
                           make_field("size", &HostPage::size));
  }
};

struct VYR_PACKAGE_API HostSlice {
  std::uint32_t page = 0;
  std::uint64_t page_offset = 0;
  std::uint64_t file_offset = 0;
  std::uint64_t size = 0;
  friend bool operator==(const HostSlice&, const HostSlice&) = default;
  friend constexpr auto describe(const HostSlice*) {
    return describe_record("HostSlice", make_field("page", &HostSlice::page),
                           make_field("page_offset", &HostSlice::page_offset),
                           make_field("file_offset", &HostSlice::file_offset),
                           make_field("size", &HostSlice::size));
  }
};

struct VYR_PACKAGE_API HostCall {
  std::string name;
  std::uint32_t command = 0;
  std::uint32_t phases = 0;
  std::vector<HostSlice> inputs;
  std::vector<HostSlice> outputs;
  // One, as a message without the field reads: a call made in code is valid as one read.
  std::uint32_t invocations = 1;
  std::vector<std::uint32_t> input_batch_ends;
  std::vector<std::uint32_t> output_batch_ends;
  friend bool operator==(const HostCall&, const HostCall&) = default;
  friend constexpr auto describe(const HostCall*) {
    return describe_record(
        "HostCall", make_field("name", &HostCall::name), make_field("command", &HostCall::command),
        make_field("phases", &HostCall::phases), make_field("inputs", &HostCall::inputs),
        make_field("outputs", &HostCall::outputs),
        make_field("invocations", &HostCall::invocations),
        make_field("input_batch_ends", &HostCall::input_batch_ends),
        make_field("output_batch_ends", &HostCall::output_batch_ends));
  }
};

struct VYR_PACKAGE_API HostExchange {
  std::uint32_t startup_mark = 0;
  std::uint32_t command_page = 0;
  std::uint64_t command_offset = 0;
  std::vector<HostPage> pages;
  std::vector<std::uint32_t> attach_order;
  std::vector<HostCall> calls;
  friend bool operator==(const HostExchange&, const HostExchange&) = default;
  friend constexpr auto describe(const HostExchange*) {
    return describe_record("HostExchange", make_field("startup_mark", &HostExchange::startup_mark),
                           make_field("command_page", &HostExchange::command_page),
                           make_field("command_offset", &HostExchange::command_offset),
                           make_field("pages", &HostExchange::pages),
                           make_field("attach_order", &HostExchange::attach_order),
                           make_field("calls", &HostExchange::calls));
  }
};

struct VYR_PACKAGE_API EntryPoint {
  std::string name;
  std::uint32_t command = 0;
  std::uint32_t external_syncs = 0;
  friend bool operator==(const EntryPoint&, const EntryPoint&) = default;
  friend constexpr auto describe(const EntryPoint*) {
    return describe_record("EntryPoint", make_field("name", &EntryPoint::name),
                           make_field("command", &EntryPoint::command),
                           make_field("external_syncs", &EntryPoint::external_syncs));
  }
};

struct VYR_PACKAGE_API DeviceConfigWrite {
  std::uint32_t offset = 0;
  std::uint32_t value = 0;
  friend bool operator==(const DeviceConfigWrite&, const DeviceConfigWrite&) = default;
  friend constexpr auto describe(const DeviceConfigWrite*) {
    return describe_record("DeviceConfigWrite", make_field("offset", &DeviceConfigWrite::offset),
                           make_field("value", &DeviceConfigWrite::value));
  }
};

struct VYR_PACKAGE_API TileProfilePlan {
  std::uint32_t physical_tile = 0;
  std::vector<ProfileStep> steps;
  friend bool operator==(const TileProfilePlan&, const TileProfilePlan&) = default;
  friend constexpr auto describe(const TileProfilePlan*) {
    return describe_record("TileProfilePlan",
                           make_field("physical_tile", &TileProfilePlan::physical_tile),
                           make_field("steps", &TileProfilePlan::steps));
  }
};

struct VYR_PACKAGE_API DebugSymbol {
  std::string name;
  std::uint32_t address = 0;
  friend bool operator==(const DebugSymbol&, const DebugSymbol&) = default;
  friend constexpr auto describe(const DebugSymbol*) {
    return describe_record("DebugSymbol", make_field("name", &DebugSymbol::name),
                           make_field("address", &DebugSymbol::address));
  }
};

// A region whose physical_tile is kUnboundDebugRegionTile belongs to no single tile.
inline constexpr std::uint32_t kUnboundDebugRegionTile = 0xFFFFFFFF;

struct VYR_PACKAGE_API DebugRegion {
  std::uint32_t physical_tile = 0;
  std::uint32_t address = 0;
  std::uint32_t size = 0;
  std::string name;
  friend bool operator==(const DebugRegion&, const DebugRegion&) = default;
  friend constexpr auto describe(const DebugRegion*) {
    return describe_record("DebugRegion", make_field("physical_tile", &DebugRegion::physical_tile),
                           make_field("address", &DebugRegion::address),
                           make_field("size", &DebugRegion::size),
                           make_field("name", &DebugRegion::name));
  }
};

// The tile memory window that every package describes: [0x4c000, 0xe8000).
inline constexpr std::uint32_t kTileMemoryBase = 0x4c000;
inline constexpr std::uint32_t kTileMemorySize = 0x9c000;
inline constexpr std::uint32_t kTileMemoryEnd = kTileMemoryBase + kTileMemorySize;

// The header every package message carries; readers refuse any other.
inline constexpr std::uint32_t kPackageSchemaVersion = 5;
inline constexpr std::string_view kPackageTarget = "vyr21";

// The name of the output that carries the device's cycle counters.
inline constexpr std::string_view kProfileCyclesOutput = "profile.cycles";

// An output binding and the offset at which it starts in the runtime output buffer. The
// binding is a reference into the Application it was looked up in.
struct VYR_PACKAGE_API OutputBinding {
  const Binding& binding;
  std::uint64_t base;
};

// Where a tile's flat memory image is loaded and how long it is, without building it.
struct VYR_PACKAGE_API TileGeometry {
  std::uint32_t load_base = 0;   // the lowest segment address
  std::uint32_t image_size = 0;  // from load_base to the highest segment end
  friend bool operator==(const TileGeometry&, const TileGeometry&) = default;
};

struct VYR_PACKAGE_API Application {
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
  // Validates, then writes one package message to the file at `path`, replacing it whole or not at
  // all as write_output_file does. The message's segments go to the file as they are, the large
  // segment data straight from the records and each at a file offset that is a multiple of 4096:
  // no flat copy of the message is ever made. The bytes are those of `write`, but for the zero
  // words that place the large data. The result is the number of bytes written.
  Result<std::uint64_t> write_file(const std::filesystem::path& path,
                                   const OutputFileOptions& options = {}) const;
  // As write_file, to a descriptor open for writing, from its current position (where the large
  // data is placed from, when the descriptor can seek and the position is a whole word).
  Result<std::uint64_t> write_to_descriptor(int fd) const;
  // As write_file, in pieces to `sink`, the large data placed from the sink's first byte. An
  // exception from the sink leaves the call.
  Result<std::uint64_t> write_to_sink(const ByteSink& sink) const;
  // Reads one package message from the start of `input`; bytes after it are not examined.
  static Result<Application> read(std::span<const std::uint8_t> input);
  // Reads one package message from the stream's position, consuming exactly its bytes.
  static Result<Application> read(std::istream& input);

  // The flat memory image of one tile, starting at its lowest segment address.
  Result<std::vector<std::uint8_t>> tile_image(std::uint32_t physical_tile) const;
  // The load base and size of that image, with the same checks and failures, at no memory cost.
  Result<TileGeometry> tile_geometry(std::uint32_t physical_tile) const;
  // Finds an output and where it starts in the runtime output buffer. The result refers into
  // this Application, so it cannot be asked of a temporary.
  Result<OutputBinding> output_binding(std::string_view name) const&;
  Result<OutputBinding> output_binding(std::string_view name) const&& = delete;
  // The bytes of output `name` inside `run_output`, after checking that the buffer holds them.
  Result<std::span<const std::uint8_t>> output_bytes(
      std::string_view name, std::span<const std::uint8_t> run_output) const;
  // The size of a runtime output buffer: every output's extent, back to back. No reader of a run
  // output needs a byte past it. Fails as output_binding does when a sum overflows.
  Result<std::uint64_t> run_output_size() const;
  // Pairs each profiling plan with its tile's cycle counters in the runtime output buffer.
  Result<ProfileReport> profile_report(std::span<const std::uint8_t> output,
                                       std::uint64_t clock_hz) const;

  friend bool operator==(const Application&, const Application&) = default;
  friend constexpr auto describe(const Application*) {
    return describe_record(
        "Application", make_field("compiler_version", &Application::compiler_version),
        make_field("tiles", &Application::tiles), make_field("inputs", &Application::inputs),
        make_field("outputs", &Application::outputs), make_field("weights", &Application::weights),
        make_field("host_exchange", &Application::host_exchange),
        make_field("entry_points", &Application::entry_points),
        make_field("device_config_writes", &Application::device_config_writes),
        make_field("profile_tiles", &Application::profile_tiles),
        make_field("debug_symbols", &Application::debug_symbols),
        make_field("debug_regions", &Application::debug_regions));
  }
};

// Checks one direction's batch boundaries of a host call against its slice count.
// `direction` ("input" or "output") is used only in messages.
VYR_PACKAGE_API Result<void> validate_host_batch_ends(const HostCall& call,
                                                      std::string_view direction,
                                                      std::span<const std::uint32_t> ends,
                                                      std::size_t slice_count);

VYR_PACKAGE_API std::ostream& operator<<(std::ostream& os, const Segment& value);
VYR_PACKAGE_API std::ostream& operator<<(std::ostream& os, const TileImage& value);
VYR_PACKAGE_API std::ostream& operator<<(std::ostream& os, const RegionSlice& value);
VYR_PACKAGE_API std::ostream& operator<<(std::ostream& os, const Binding& value);
VYR_PACKAGE_API std::ostream& operator<<(std::ostream& os, const HostPage& value);
VYR_PACKAGE_API std::ostream& operator<<(std::ostream& os, const HostSlice& value);
VYR_PACKAGE_API std::ostream& operator<<(std::ostream& os, const HostCall& value);
VYR_PACKAGE_API std::ostream& operator<<(std::ostream& os, const HostExchange& value);
VYR_PACKAGE_API std::ostream& operator<<(std::ostream& os, const EntryPoint& value);
VYR_PACKAGE_API std::ostream& operator<<(std::ostream& os, const DeviceConfigWrite& value);
VYR_PACKAGE_API std::ostream& operator<<(std::ostream& os, const TileProfilePlan& value);
VYR_PACKAGE_API std::ostream& operator<<(std::ostream& os, const DebugSymbol& value);
VYR_PACKAGE_API std::ostream& operator<<(std::ostream& os, const DebugRegion& value);
VYR_PACKAGE_API std::ostream& operator<<(std::ostream& os, const Application& value);
VYR_PACKAGE_API std::ostream& operator<<(std::ostream& os, const OutputBinding& value);

}  // namespace vyr_package
