// Debug renderings of the records and enumerations.

#include <ostream>

#include "debug_struct.hpp"
#include "vyr_package/application.hpp"

namespace vyr_package {

using detail::DebugStruct;

// The output is always enclosed in double quotes. Each input byte yields either itself, a
// two-character escape or a four-character \xNN escape.
void detail::write_quoted(std::ostream& os, std::string_view text) {
  static constexpr char kHex[] = "0123456789abcdef";
  os << '"';
  for (unsigned char c : text) {
    switch (c) {
      case '"':
        os << "\\\"";
        break;
      case '\\':
        os << "\\\\";
        break;
      case '\n':
        os << "\\n";
        break;
      case '\r':
        os << "\\r";
        break;
      case '\t':
        os << "\\t";
        break;
      default:
        // Control bytes below 0x20 other than the three named above, and 0x7f, print as \x plus
        // digits for the high and low nibble. Byte 0x1f picks index 1 and then index 15, giving
        // \x1f.
        if (c < 0x20 || c == 0x7f) {
          os << "\\x" << kHex[c >> 4] << kHex[c & 0xf];
        } else {
          // Bytes of 0x80 and above are written back unchanged, so multi-byte UTF-8 sequences come
          // out intact.
          os << static_cast<char>(c);
        }
    }
  }
  os << '"';
}

std::ostream& operator<<(std::ostream& os, StepKind kind) {
  // The switch has no default, so any value that no case matches leaves the switch and reaches the
  // numeric fallback below.
  switch (kind) {
    case StepKind::Exchange:
      return os << "Exchange";
    case StepKind::Compute:
      return os << "Compute";
    case StepKind::Synchronization:
      return os << "Synchronization";
    case StepKind::Idle:
      return os << "Idle";
  }
  // A kind with no named case, such as one stored as 7, prints as StepKind(7). The cast to
  // unsigned prints a number whatever the enumeration's underlying type.
  return os << "StepKind(" << static_cast<unsigned>(kind) << ')';
}

std::ostream& operator<<(std::ostream& os, ExchangeActivityKind kind) {
  switch (kind) {
    case ExchangeActivityKind::Send:
      return os << "Send";
    case ExchangeActivityKind::Receive:
      return os << "Receive";
    case ExchangeActivityKind::PartnerBusy:
      return os << "PartnerBusy";
  }
  // Same fallback as StepKind, for example ExchangeActivityKind(9).
  return os << "ExchangeActivityKind(" << static_cast<unsigned>(kind) << ')';
}

std::ostream& operator<<(std::ostream& os, const ProfileMetadata& v) {
  // Renders as ProfileMetadata { name: ..., value: ... }. Text fields come out quoted and escaped
  // through write_debug and write_quoted.
  return DebugStruct(os, "ProfileMetadata").field("name", v.name).field("value", v.value).finish();
}

std::ostream& operator<<(std::ostream& os, const ProfileExchangeActivity& v) {
  // The kind field streams through the ExchangeActivityKind operator above, so known kinds print
  // by name.
  return DebugStruct(os, "ProfileExchangeActivity")
      .field("fanout", v.fanout)
      .field("paired", v.paired)
      .field("kind", v.kind)
      .field("start_cycle", v.start_cycle)
      .field("end_cycle", v.end_cycle)
      .finish();
}

// List fields such as metadata and exchange_activities print as [a, b], and each element is
// rendered by its own operator<<. This nests down into ProfileMetadata and ProfileExchangeActivity
// renderings.
std::ostream& operator<<(std::ostream& os, const ProfileStep& v) {
  return DebugStruct(os, "ProfileStep")
      .field("local_index", v.local_index)
      .field("phase", v.phase)
      .field("epoch", v.epoch)
      .field("operation", v.operation)
      .field("kind", v.kind)
      .field("kernel", v.kernel)
      .field("metadata", v.metadata)
      .field("exchange_activities", v.exchange_activities)
      .field("exchange_event_cycles", v.exchange_event_cycles)
      .finish();
}

std::ostream& operator<<(std::ostream& os, const CycleSample& v) {
  return DebugStruct(os, "CycleSample")
      .field("step", v.step)
      .field("start_cycle", v.start_cycle)
      .field("end_cycle", v.end_cycle)
      .finish();
}

// Output looks like TileProfile { physical_tile: 3, samples: [CycleSample { step: ...,
// start_cycle: ..., end_cycle: ... }] }, and an empty sample list prints as [].
std::ostream& operator<<(std::ostream& os, const TileProfile& v) {
  return DebugStruct(os, "TileProfile")
      .field("physical_tile", v.physical_tile)
      .field("samples", v.samples)
      .finish();
}

std::ostream& operator<<(std::ostream& os, const ProfileReport& v) {
  // Nothing here writes a newline, so a whole report, with every tile and every sample, renders on
  // a single line.
  return DebugStruct(os, "ProfileReport")
      .field("clock_hz", v.clock_hz)
      .field("tiles", v.tiles)
      .finish();
}

std::ostream& operator<<(std::ostream& os, const Segment& v) {
  // A data blob of std::uint8_t bytes prints each byte as a decimal number, because write_debug
  // widens std::uint8_t to unsigned instead of streaming it as a character.
  return DebugStruct(os, "Segment")
      .field("address", v.address)
      .field("memory_size", v.memory_size)
      .field("data", v.data)
      .field("flags", v.flags)
      .finish();
}

std::ostream& operator<<(std::ostream& os, const TileImage& v) {
  return DebugStruct(os, "TileImage")
      .field("physical_tile", v.physical_tile)
      .field("entry_point", v.entry_point)
      .field("command_address", v.command_address)
      .field("diagnostic_address", v.diagnostic_address)
      .field("segments", v.segments)
      .finish();
}

std::ostream& operator<<(std::ostream& os, const RegionSlice& v) {
  return DebugStruct(os, "RegionSlice")
      .field("tile", v.tile)
      .field("tile_address", v.tile_address)
      .field("file_offset", v.file_offset)
      .field("size", v.size)
      .finish();
}

// The slices field lists RegionSlice records, rendered by the RegionSlice operator above.
std::ostream& operator<<(std::ostream& os, const Binding& v) {
  return DebugStruct(os, "Binding")
      .field("name", v.name)
      .field("dtype", v.dtype)
      .field("shape", v.shape)
      .field("slices", v.slices)
      .finish();
}

std::ostream& operator<<(std::ostream& os, const HostPage& v) {
  return DebugStruct(os, "HostPage").field("index", v.index).field("size", v.size).finish();
}

std::ostream& operator<<(std::ostream& os, const HostSlice& v) {
  return DebugStruct(os, "HostSlice")
      .field("page", v.page)
      .field("page_offset", v.page_offset)
      .field("file_offset", v.file_offset)
      .field("size", v.size)
      .finish();
}

std::ostream& operator<<(std::ostream& os, const HostCall& v) {
  return DebugStruct(os, "HostCall")
      .field("name", v.name)
      .field("command", v.command)
      .field("phases", v.phases)
      .field("inputs", v.inputs)
      .field("outputs", v.outputs)
      .field("invocations", v.invocations)
      .field("input_batch_ends", v.input_batch_ends)
      .field("output_batch_ends", v.output_batch_ends)
      .finish();
}

std::ostream& operator<<(std::ostream& os, const HostExchange& v) {
  return DebugStruct(os, "HostExchange")
      .field("startup_mark", v.startup_mark)
      .field("command_page", v.command_page)
      .field("command_offset", v.command_offset)
      .field("pages", v.pages)
      .field("attach_order", v.attach_order)
      .field("calls", v.calls)
      .finish();
}

std::ostream& operator<<(std::ostream& os, const EntryPoint& v) {
  return DebugStruct(os, "EntryPoint")
      .field("name", v.name)
      .field("command", v.command)
      .field("external_syncs", v.external_syncs)
      .finish();
}

std::ostream& operator<<(std::ostream& os, const DeviceConfigWrite& v) {
  return DebugStruct(os, "DeviceConfigWrite")
      .field("offset", v.offset)
      .field("value", v.value)
      .finish();
}

std::ostream& operator<<(std::ostream& os, const TileProfilePlan& v) {
  return DebugStruct(os, "TileProfilePlan")
      .field("physical_tile", v.physical_tile)
      .field("steps", v.steps)
      .finish();
}

std::ostream& operator<<(std::ostream& os, const DebugSymbol& v) {
  return DebugStruct(os, "DebugSymbol").field("name", v.name).field("address", v.address).finish();
}

std::ostream& operator<<(std::ostream& os, const DebugRegion& v) {
  return DebugStruct(os, "DebugRegion")
      .field("physical_tile", v.physical_tile)
      .field("address", v.address)
      .field("size", v.size)
      .field("name", v.name)
      .finish();
}

// This is the widest rendering. Every nested list expands in full, so the output grows with the
// total segment data and profile steps.
std::ostream& operator<<(std::ostream& os, const Application& v) {
  return DebugStruct(os, "Application")
      .field("compiler_version", v.compiler_version)
      .field("tiles", v.tiles)
      .field("inputs", v.inputs)
      .field("outputs", v.outputs)
      .field("weights", v.weights)
      .field("host_exchange", v.host_exchange)
      .field("entry_points", v.entry_points)
      .field("device_config_writes", v.device_config_writes)
      .field("profile_tiles", v.profile_tiles)
      .field("debug_symbols", v.debug_symbols)
      .field("debug_regions", v.debug_regions)
      .finish();
}

// The binding field prints as a full Binding record through its own operator<<, and base prints as
// a plain number.
std::ostream& operator<<(std::ostream& os, const OutputBinding& v) {
  return DebugStruct(os, "OutputBinding")
      .field("binding", v.binding)
      .field("base", v.base)
      .finish();
}

}  // namespace vyr_package
