// The profile_step struct, shared by package profiling plans and profile report samples.

#include "wire/profile_step_codec.hpp"

#include "wire/message_text.hpp"
#include "wire/struct_list.hpp"

namespace vyr_package {

using detail::read_text;
using detail::struct_list;
using detail::take;
using detail::text_for_message;

void detail::encode_profile_step(const ProfileStep& step,
                                 profile_capnp::ProfileStep::Builder output) {
  output.setLocalIndex(step.local_index);
  output.setPhase(step.phase);
  output.setEpoch(step.epoch);
  output.setOperation(text_for_message(step.operation, "step operation"));
  output.setKind(static_cast<profile_capnp::StepKind>(step.kind));
  output.setKernel(text_for_message(step.kernel, "step kernel"));
  output.setExchangeEventCycles(step.exchange_event_cycles);

  auto metadata = output.initMetadata(detail::struct_list_count<profile_capnp::MetadataEntry>(
      step.metadata.size(), "step metadata"));
  for (unsigned i = 0; i < step.metadata.size(); ++i) {
    metadata[i].setName(text_for_message(step.metadata[i].name, "metadata name"));
    metadata[i].setValue(text_for_message(step.metadata[i].value, "metadata value"));
  }
  auto activities =
      output.initExchangeActivities(detail::struct_list_count<profile_capnp::ExchangeActivity>(
          step.exchange_activities.size(), "step exchange activities"));
  for (unsigned i = 0; i < step.exchange_activities.size(); ++i) {
    const ProfileExchangeActivity& activity = step.exchange_activities[i];
    auto out = activities[i];
    out.setKind(static_cast<profile_capnp::ExchangeActivityKind>(activity.kind));
    out.setStartCycle(activity.start_cycle);
    out.setEndCycle(activity.end_cycle);
    out.setFanout(activity.fanout);
    out.setPaired(activity.paired);
  }
}

Result<void> write_profile_step(const ProfileStep& step,
                                profile_capnp::ProfileStep::Builder output) {
  return detail::guarded("writing a profile step", [&] {
    // A kind outside its enumerators could not be read back: refused as the readers refuse it.
    take(step_kind_from_u16(static_cast<std::uint16_t>(step.kind)));
    for (const ProfileExchangeActivity& activity : step.exchange_activities)
      take(exchange_activity_kind_from_u16(static_cast<std::uint16_t>(activity.kind)));
    detail::encode_profile_step(step, output);
  });
}

namespace detail {

void decode_profile_step(profile_capnp::ProfileStep::Reader step, ProfileStep& out) {
  out.local_index = step.getLocalIndex();
  out.phase = step.getPhase();
  out.epoch = step.getEpoch();
  out.operation = read_text(step.getOperation());
  out.kind = take(step_kind_from_u16(static_cast<std::uint16_t>(step.getKind())));
  out.kernel = read_text(step.getKernel());
  const auto metadata = struct_list(step.getMetadata());
  out.metadata.reserve(metadata.size());
  for (auto entry : metadata) {
    std::string name = read_text(entry.getName());
    out.metadata.push_back({std::move(name), read_text(entry.getValue())});
  }
  const auto activities = struct_list(step.getExchangeActivities());
  out.exchange_activities.reserve(activities.size());
  for (auto activity : activities) {
    ProfileExchangeActivity decoded;
    decoded.fanout = activity.getFanout();
    decoded.paired = activity.getPaired();
    decoded.kind =
        take(exchange_activity_kind_from_u16(static_cast<std::uint16_t>(activity.getKind())));
    decoded.start_cycle = activity.getStartCycle();
    decoded.end_cycle = activity.getEndCycle();
    out.exchange_activities.push_back(decoded);
  }
  out.exchange_event_cycles = step.getExchangeEventCycles();
}

}  // namespace detail

Result<ProfileStep> read_profile_step(profile_capnp::ProfileStep::Reader step) {
  return detail::guarded("reading a profile step", [&] {
    ProfileStep out;
    detail::decode_profile_step(step, out);
    return out;
  });
}

}  // namespace vyr_package
