/*
 * Checks a package's profiling plans in place as it is read, then serves them on demand from the
 * message. check_plans_in_place runs the shared walk_plans with a sink that drops every decoded
 * field, so each step is checked as the record reader checks it. Only each plan's physical tile,
 * and whether its steps are numbered by position, is kept. PlanSteps opens its own reader on the
 * checked message, keeps each plan's step list and hands out plan views that point back at it.
 * Each ProfileStepView accessor fetches its step anew through PlanSteps::step, and to_record turns
 * a view into an owning record.
 */
#include "wire/plan_views.hpp"

#include "wire/message_text.hpp"
#include "wire/profile_step_codec.hpp"
#include "wire/struct_list.hpp"

namespace vyr_package {

namespace detail {

namespace {

// A step's fields, checked and let go.
struct CheckedStep {
  std::uint32_t local_index = 0;
  std::uint32_t phase = 0;
  std::uint32_t epoch = 0;
  std::string_view operation;
  StepKind kind = StepKind::Exchange;
  std::string_view kernel;
  std::uint32_t exchange_event_cycles = 0;
};

// Discards all that decode_step_fields hands it, but its texts still pass read_text_view, so their
// UTF-8 is checked here too.
struct CheckSink {
  static std::string_view text(capnp::Text::Reader text) { return read_text_view(text); }
  static void begin_metadata(CheckedStep&, std::size_t) {}
  static void add_metadata(CheckedStep&, std::string_view, std::string_view) {}
  static void begin_activities(CheckedStep&, std::size_t) {}
  static void add_activity(CheckedStep&, const ProfileExchangeActivity&) {}
};

}  // namespace

std::vector<PlanCheck> check_plans_in_place(
    capnp::List<application_capnp::TileProfilePlan>::Reader list) {
  std::vector<PlanCheck> checks;
  checks.reserve(list.size());
  CheckSink sink;
  walk_plans(
      list,
      [&](application_capnp::TileProfilePlan::Reader plan, std::size_t) {
        // walk_plans calls this before any of the plan's steps, so checks.back() in the step
        // callback is always this plan's entry.
        checks.push_back(PlanCheck{.physical_tile = plan.getPhysicalTile()});
      },
      [&](profile_capnp::ProfileStep::Reader reader, unsigned position) {
        // A fresh step for each position: decode_step_fields does the checking, and only
        // local_index is used afterwards.
        CheckedStep step;
        decode_step_fields(reader, step, sink);
        checks.back().note_step(position, step.local_index);
      });
  return checks;
}

PlanSteps::PlanSteps(const FramedMessage& message)
    : reader_(message.segments(), capnp_reader_options()) {
  const auto list = reader_.getRoot<application_capnp::Application>().getProfileTiles();
  lists_.reserve(list.size());
  plans_.reserve(list.size());
  for (auto plan : list) {
    // Taken before the push, so plan i's steps are lists_[i], the list that step(i, index) reads.
    const auto plan_index = static_cast<std::uint32_t>(lists_.size());
    lists_.push_back(plan.getSteps());
    plans_.push_back({.physical_tile = plan.getPhysicalTile(),
                      .steps = ProfileStepRange(this, plan_index, lists_.back().size())});
  }
}

}  // namespace detail

std::uint32_t ProfileStepView::local_index() const {
  return steps_->step(plan_, index_).getLocalIndex();
}
std::uint32_t ProfileStepView::phase() const {
  return steps_->step(plan_, index_).getPhase();
}
std::uint32_t ProfileStepView::epoch() const {
  return steps_->step(plan_, index_).getEpoch();
}
std::string_view ProfileStepView::operation() const {
  const auto text = steps_->step(plan_, index_).getOperation();
  // No UTF-8 check on access; the view points into the message, which must outlive it.
  return {text.begin(), text.size()};
}
// The read refused any kind outside the enumeration.
StepKind ProfileStepView::kind() const {
  return static_cast<StepKind>(steps_->step(plan_, index_).getKind());
}
std::string_view ProfileStepView::kernel() const {
  const auto text = steps_->step(plan_, index_).getKernel();
  return {text.begin(), text.size()};
}
std::size_t ProfileStepView::metadata_count() const {
  return steps_->step(plan_, index_).getMetadata().size();
}
ProfileMetadataView ProfileStepView::metadata(std::size_t index) const {
  // The index is narrowed to the unsigned index the message layer's lists take.
  const auto entry = steps_->step(plan_, index_).getMetadata()[static_cast<unsigned>(index)];
  const auto name = entry.getName();
  const auto value = entry.getValue();
  return {{name.begin(), name.size()}, {value.begin(), value.size()}};
}
std::size_t ProfileStepView::exchange_activity_count() const {
  return steps_->step(plan_, index_).getExchangeActivities().size();
}
ProfileExchangeActivity ProfileStepView::exchange_activity(std::size_t index) const {
  return detail::decode_exchange_activity(
      steps_->step(plan_, index_).getExchangeActivities()[static_cast<unsigned>(index)]);
}
std::uint32_t ProfileStepView::exchange_event_cycles() const {
  return steps_->step(plan_, index_).getExchangeEventCycles();
}

// The record reader's own decoding, on a step it already accepted once.
ProfileStep ProfileStepView::to_record() const {
  ProfileStep step;
  detail::decode_profile_step(steps_->step(plan_, index_), step);
  return step;
}

// Decodes every step through the record reader's decoder into an owning record that no longer
// needs the message.
TileProfilePlan TileProfilePlanView::to_record() const {
  TileProfilePlan plan{.physical_tile = physical_tile, .steps = {}};
  plan.steps.reserve(steps.size());
  for (const ProfileStepView step : steps) plan.steps.push_back(step.to_record());
  return plan;
}

}  // namespace vyr_package
