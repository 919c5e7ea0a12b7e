// The profile_step struct, shared by package profiling plans and profile report samples.

#include "wire/profile_step_codec.hpp"

#include "wire/message_text.hpp"
#include "wire/struct_list.hpp"

namespace vyr_package {

using detail::read_text;
using detail::struct_list;
using detail::take;
using detail::text_for_message;

// Sizes go through text_for_message and struct_list_count, which throw Failure naming the quoted
// field when a text or list is beyond the format's limits. The kind casts do no check, so callers
// check the kinds first, as write_profile_step does.
void detail::encode_profile_step(const ProfileStep& step,
                                 profile_capnp::ProfileStep::Builder output) {
  output.setLocalIndex(step.local_index);
  output.setPhase(step.phase);
  output.setEpoch(step.epoch);
  output.setOperation(text_for_message(step.operation, "step operation"));
  output.setKind(static_cast<profile_capnp::StepKind>(step.kind));
  output.setKernel(text_for_message(step.kernel, "step kernel"));
  output.setExchangeEventCycles(step.exchange_event_cycles);

  // A message list is fixed in length once initialised, so each list is created at its full count
  // before its elements are filled by index.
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

// Every kind is checked before anything is encoded. A refused step therefore leaves the builder
// untouched, and guarded turns the thrown failure into a Result carrying the quoted context.
Result<void> write_profile_step(const ProfileStep& step,
                                profile_capnp::ProfileStep::Builder output) {
  return detail::guarded("writing a profile step", [&] {
    // A kind outside its enumerators could not be read back: refused as the readers refuse it.
    take(step_kind_from_u16(static_cast<std::uint16_t>(step.kind)));
    // One activity whose kind is outside its enumerators refuses the whole step, even when the
    // step's own kind is valid.
    for (const ProfileExchangeActivity& activity : step.exchange_activities)
      take(exchange_activity_kind_from_u16(static_cast<std::uint16_t>(activity.kind)));
    // Encoding comes last, so a step that fails a kind check never leaves a half-filled builder
    // behind.
    detail::encode_profile_step(step, output);
  });
}

namespace detail {

namespace {

// Records own their texts and lists.
struct RecordSink {
  static std::string text(capnp::Text::Reader text) { return read_text(text); }
  // The count comes from struct_list, which allows at most one element per word of the message.
  // The reservation is therefore bounded by the message's size, not by a count the message claims.
  static void begin_metadata(ProfileStep& step, std::size_t count) { step.metadata.reserve(count); }
  static void add_metadata(ProfileStep& step, std::string name, std::string value) {
    step.metadata.push_back({std::move(name), std::move(value)});
  }
  static void begin_activities(ProfileStep& step, std::size_t count) {
    step.exchange_activities.reserve(count);
  }
  static void add_activity(ProfileStep& step, const ProfileExchangeActivity& activity) {
    step.exchange_activities.push_back(activity);
  }
};

}  // namespace

// The cast is enough for a stored kind below the name table's size, because numbered_from_zero
// proves those values are the enumerators. Any other value goes to the checked conversion, which
// throws inside at_field so that the error path names the kind field.
ProfileExchangeActivity decode_exchange_activity(profile_capnp::ExchangeActivity::Reader activity) {
  ProfileExchangeActivity decoded;
  decoded.fanout = activity.getFanout();
  decoded.paired = activity.getPaired();
  const auto kind = static_cast<std::uint16_t>(activity.getKind());
  static_assert(numbered_from_zero(kExchangeActivityKindNames));
  decoded.kind = kind < std::size(kExchangeActivityKindNames)
                     ? static_cast<ExchangeActivityKind>(kind)
                     : at_field<&ProfileExchangeActivity::kind>(
                           [&] { return take(exchange_activity_kind_from_u16(kind)); });
  decoded.start_cycle = activity.getStartCycle();
  decoded.end_cycle = activity.getEndCycle();
  return decoded;
}

// Sharing decode_step_fields with the view decoding means a record stops at the same malformed
// field, with the same error, as a view of the same bytes.
void decode_profile_step(profile_capnp::ProfileStep::Reader step, ProfileStep& out) {
  RecordSink sink;
  decode_step_fields(step, out, sink);
}

}  // namespace detail

// The step starts default-constructed, as decode_profile_step requires. Any failure thrown while
// decoding comes back as an error carrying the context "reading a profile step".
Result<ProfileStep> read_profile_step(profile_capnp::ProfileStep::Reader step) {
  return detail::guarded("reading a profile step", [&] {
    ProfileStep out;
    detail::decode_profile_step(step, out);
    return out;
  });
}

}  // namespace vyr_package
