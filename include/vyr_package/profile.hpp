#pragma once

// The profile step records, shared by a package's profiling plans and by profile reports, and the
// report records with their message codec.

#include <cstdint>
#include <filesystem>
#include <iosfwd>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "vyr_package/describe.hpp"
#include "vyr_package/export.hpp"
#include "vyr_package/output_file.hpp"
#include "vyr_package/result.hpp"

namespace vyr_package {

enum class StepKind : std::uint16_t { Exchange = 0, Compute = 1, Synchronization = 2, Idle = 3 };
enum class ExchangeActivityKind : std::uint16_t { Send = 0, Receive = 1, PartnerBusy = 2 };

// The enumerators' names, used by the debug rendering, the JSON form and every other text form.
inline constexpr std::pair<std::string_view, StepKind> kStepKindNames[] = {
    {"Exchange", StepKind::Exchange},
    {"Compute", StepKind::Compute},
    {"Synchronization", StepKind::Synchronization},
    {"Idle", StepKind::Idle}};
inline constexpr std::pair<std::string_view, ExchangeActivityKind> kExchangeActivityKindNames[] = {
    {"Send", ExchangeActivityKind::Send},
    {"Receive", ExchangeActivityKind::Receive},
    {"PartnerBusy", ExchangeActivityKind::PartnerBusy}};

constexpr auto describe(StepKind) {
  return describe_enum("StepKind", kStepKindNames);
}
constexpr auto describe(ExchangeActivityKind) {
  return describe_enum("ExchangeActivityKind", kExchangeActivityKindNames);
}

// Fail with SchemaEnum(value) for a value outside the enumeration.
VYR_PACKAGE_API Result<StepKind> step_kind_from_u16(std::uint16_t value);
VYR_PACKAGE_API Result<ExchangeActivityKind> exchange_activity_kind_from_u16(std::uint16_t value);

struct VYR_PACKAGE_API ProfileMetadata {
  std::string name;
  std::string value;
  friend bool operator==(const ProfileMetadata&, const ProfileMetadata&) = default;
  friend constexpr auto describe(const ProfileMetadata*) {
    return describe_record("ProfileMetadata", make_field("name", &ProfileMetadata::name),
                           make_field("value", &ProfileMetadata::value));
  }
};

struct VYR_PACKAGE_API ProfileExchangeActivity {
  std::uint16_t fanout = 0;
  bool paired = false;
  ExchangeActivityKind kind = ExchangeActivityKind::Send;
  std::uint32_t start_cycle = 0;
  std::uint32_t end_cycle = 0;
  friend bool operator==(const ProfileExchangeActivity&, const ProfileExchangeActivity&) = default;
  friend constexpr auto describe(const ProfileExchangeActivity*) {
    return describe_record("ProfileExchangeActivity",
                           make_field("fanout", &ProfileExchangeActivity::fanout),
                           make_field("paired", &ProfileExchangeActivity::paired),
                           make_field("kind", &ProfileExchangeActivity::kind),
                           make_field("start_cycle", &ProfileExchangeActivity::start_cycle),
                           make_field("end_cycle", &ProfileExchangeActivity::end_cycle));
  }
};

struct VYR_PACKAGE_API ProfileStep {
  std::uint32_t local_index = 0;
  std::uint32_t phase = 0;
  std::uint32_t epoch = 0;
  std::string operation;
  StepKind kind = StepKind::Exchange;
  std::string kernel;
  std::vector<ProfileMetadata> metadata;
  std::vector<ProfileExchangeActivity> exchange_activities;
  std::uint32_t exchange_event_cycles = 0;
  friend bool operator==(const ProfileStep&, const ProfileStep&) = default;
  friend constexpr auto describe(const ProfileStep*) {
    return describe_record(
        "ProfileStep", make_field("local_index", &ProfileStep::local_index),
        make_field("phase", &ProfileStep::phase), make_field("epoch", &ProfileStep::epoch),
        make_field("operation", &ProfileStep::operation), make_field("kind", &ProfileStep::kind),
        make_field("kernel", &ProfileStep::kernel), make_field("metadata", &ProfileStep::metadata),
        make_field("exchange_activities", &ProfileStep::exchange_activities),
        make_field("exchange_event_cycles", &ProfileStep::exchange_event_cycles));
  }
};

struct VYR_PACKAGE_API CycleSample {
  ProfileStep step;
  std::uint32_t start_cycle = 0;  // raw counter values: a wrapped counter ends below its start
  std::uint32_t end_cycle = 0;
  friend bool operator==(const CycleSample&, const CycleSample&) = default;
  friend constexpr auto describe(const CycleSample*) {
    return describe_record("CycleSample", make_field("step", &CycleSample::step),
                           make_field("start_cycle", &CycleSample::start_cycle),
                           make_field("end_cycle", &CycleSample::end_cycle));
  }
};

struct VYR_PACKAGE_API TileProfile {
  std::uint32_t physical_tile = 0;
  std::vector<CycleSample> samples;
  friend bool operator==(const TileProfile&, const TileProfile&) = default;
  friend constexpr auto describe(const TileProfile*) {
    return describe_record("TileProfile", make_field("physical_tile", &TileProfile::physical_tile),
                           make_field("samples", &TileProfile::samples));
  }
};

struct VYR_PACKAGE_API ProfileReport {
  std::uint64_t clock_hz = 0;
  std::vector<TileProfile> tiles;

  // Appends one profile message to `output`; bytes already there stay in front.
  Result<void> write(std::vector<std::uint8_t>& output) const;
  // The same bytes to the file at `path`, replaced whole or not at all as write_output_file does,
  // to a descriptor from its current position, or in pieces to `sink`, without a flat copy;
  // the result is the number of bytes written.
  Result<std::uint64_t> write_file(const std::filesystem::path& path,
                                   const OutputFileOptions& options = {}) const;
  Result<std::uint64_t> write_to_descriptor(int fd) const;
  Result<std::uint64_t> write_to_sink(const ByteSink& sink) const;
  // Reads one profile message from the start of `input`; bytes after it are not examined.
  static Result<ProfileReport> read(std::span<const std::uint8_t> input);
  // Reads one profile message from the stream's position, consuming exactly its bytes.
  static Result<ProfileReport> read(std::istream& input);

  friend bool operator==(const ProfileReport&, const ProfileReport&) = default;
  friend constexpr auto describe(const ProfileReport*) {
    return describe_record("ProfileReport", make_field("clock_hz", &ProfileReport::clock_hz),
                           make_field("tiles", &ProfileReport::tiles));
  }
};

VYR_PACKAGE_API std::ostream& operator<<(std::ostream& os, StepKind kind);
VYR_PACKAGE_API std::ostream& operator<<(std::ostream& os, ExchangeActivityKind kind);
VYR_PACKAGE_API std::ostream& operator<<(std::ostream& os, const ProfileMetadata& value);
VYR_PACKAGE_API std::ostream& operator<<(std::ostream& os, const ProfileExchangeActivity& value);
VYR_PACKAGE_API std::ostream& operator<<(std::ostream& os, const ProfileStep& value);
VYR_PACKAGE_API std::ostream& operator<<(std::ostream& os, const CycleSample& value);
VYR_PACKAGE_API std::ostream& operator<<(std::ostream& os, const TileProfile& value);
VYR_PACKAGE_API std::ostream& operator<<(std::ostream& os, const ProfileReport& value);

}  // namespace vyr_package
