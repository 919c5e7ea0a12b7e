#pragma once

#include <iterator>
#include <utility>

#include "core/failure.hpp"
#include "vyr_package/wire.hpp"
#include "wire/field_path.hpp"
#include "wire/struct_list.hpp"

namespace vyr_package::detail {

// write_profile_step for code inside `guarded`: a list or text beyond the format's limits throws
// Failure.
void encode_profile_step(const ProfileStep& step, profile_capnp::ProfileStep::Builder output);

// read_profile_step for code already inside `guarded`, decoding into `out` (a default step) in
// place: failures are thrown, not returned.
void decode_profile_step(profile_capnp::ProfileStep::Reader step, ProfileStep& out);

ProfileExchangeActivity decode_exchange_activity(profile_capnp::ExchangeActivity::Reader activity);

// Whether an enumeration's values are 0, 1, 2, ... in the order of its name table, so that a
// stored value below the table's size is an enumerator.
template <class Names>
constexpr bool numbered_from_zero(const Names& names) {
  for (std::size_t i = 0; i < std::size(names); ++i) {
    if (static_cast<std::size_t>(names[i].second) != i) return false;
  }
  return true;
}

// A stored kind as its enumerator: the common values directly, any other through the checked
// conversion, which refuses it. Steps are read by the hundred thousand.
inline StepKind decode_step_kind(profile_capnp::StepKind stored) {
  const auto value = static_cast<std::uint16_t>(stored);
  static_assert(numbered_from_zero(kStepKindNames));
  if (value < std::size(kStepKindNames)) return static_cast<StepKind>(value);
  return take(step_kind_from_u16(value));
}

// The one order in which a step's fields are read and checked, for its record and for its
// in-place view alike, so that both stop at the same malformed field with the same error and path.
// The sink turns each text into the step's kind of text (after its UTF-8 check) and keeps the
// lists.
template <class Step, class Sink>
void decode_step_fields(profile_capnp::ProfileStep::Reader step, Step& out, Sink& sink) {
  out.local_index = step.getLocalIndex();
  out.phase = step.getPhase();
  out.epoch = step.getEpoch();
  out.operation = at_field<&ProfileStep::operation>([&] { return sink.text(step.getOperation()); });
  out.kind = at_field<&ProfileStep::kind>([&] { return decode_step_kind(step.getKind()); });
  out.kernel = at_field<&ProfileStep::kernel>([&] { return sink.text(step.getKernel()); });
  at_field<&ProfileStep::metadata>([&] {
    const auto metadata = struct_list(step.getMetadata());
    sink.begin_metadata(out, metadata.size());
    for_each_element(metadata, [&](profile_capnp::MetadataEntry::Reader entry, unsigned) {
      auto name = at_field<&ProfileMetadata::name>([&] { return sink.text(entry.getName()); });
      sink.add_metadata(out, std::move(name), at_field<&ProfileMetadata::value>([&] {
                          return sink.text(entry.getValue());
                        }));
    });
  });
  at_field<&ProfileStep::exchange_activities>([&] {
    const auto activities = struct_list(step.getExchangeActivities());
    sink.begin_activities(out, activities.size());
    for_each_element(activities, [&](profile_capnp::ExchangeActivity::Reader activity, unsigned) {
      sink.add_activity(out, decode_exchange_activity(activity));
    });
  });
  out.exchange_event_cycles = step.getExchangeEventCycles();
}

// Enums can hold values outside their enumerators, and a message storing one could not be read
// back; writers refuse such a step, naming its tile, step and value.
Result<void> check_step_kinds(std::uint32_t physical_tile, const ProfileStep& step);

// Whether the step's kind and its activities' kinds are all enumerators: check_step_kinds's
// answer without its message, for loops over every step of a package.
inline bool step_kinds_known(const ProfileStep& step) noexcept {
  static_assert(numbered_from_zero(kStepKindNames));
  static_assert(numbered_from_zero(kExchangeActivityKindNames));
  bool known = static_cast<std::size_t>(step.kind) < std::size(kStepKindNames);
  for (const ProfileExchangeActivity& activity : step.exchange_activities)
    known =
        known && static_cast<std::size_t>(activity.kind) < std::size(kExchangeActivityKindNames);
  return known;
}

}  // namespace vyr_package::detail
