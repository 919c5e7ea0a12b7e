#pragma once

// A package's profiling plans for PackageView: checked in place as the package is read, keeping
// only what validation needs, then read on demand through the view's own message reader. The
// record reader keeps the same summary of the plans it decodes.

#include <capnp/message.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "vyr_package/plan_view.hpp"
#include "vyr_package/wire.hpp"
#include "wire/field_path.hpp"
#include "wire/message_frame.hpp"
#include "wire/struct_list.hpp"

namespace vyr_package::detail {

// What validation needs of a plan that a reader has decoded or checked in place; readers check
// every step's kinds as they go, so validation never checks them again.
struct PlanCheck {
  std::uint32_t physical_tile = 0;
  bool numbered = true;  // every step's local_index is its position

  // Notes the step at `position`, as the reader meets it.
  void note_step(std::size_t position, std::uint32_t local_index) {
    numbered = numbered && local_index == position;
  }
};

// The one walk over a package's plans, for the record reader and the in-place check alike, so that
// both stop at the same field with the same error and path: `plan(reader, step_count)` for each
// plan, then `step(reader, position)` for each of its steps.
template <class Plan, class Step>
void walk_plans(capnp::List<application_capnp::TileProfilePlan>::Reader list, Plan&& plan,
                Step&& step) {
  for_each_element(list, [&](application_capnp::TileProfilePlan::Reader reader, unsigned) {
    at_field<&TileProfilePlan::steps>([&] {
      const auto steps = struct_list(reader.getSteps());
      plan(reader, std::size_t{steps.size()});
      for_each_element(steps, step);
    });
  });
}

// For code inside `guarded`: checks every step as the record reader decodes it, in the same order
// and with the same errors, and throws the first failure.
std::vector<PlanCheck> check_plans_in_place(
    capnp::List<application_capnp::TileProfilePlan>::Reader list);

// The plans of a checked package, read from its message on each access. Never moves: the views it
// hands out point at it.
class PlanSteps {
 public:
  // `message` is a package that passed its read; it must outlive the result. Throws as guarded
  // code does, which a checked package never makes it do.
  explicit PlanSteps(const FramedMessage& message);
  PlanSteps(const PlanSteps&) = delete;
  PlanSteps& operator=(const PlanSteps&) = delete;

  std::span<const TileProfilePlanView> plans() const { return plans_; }
  profile_capnp::ProfileStep::Reader step(std::uint32_t plan, std::uint32_t index) const {
    return lists_[plan][index];
  }

 private:
  // The read already bounded the message's traversal; repeated access must not exhaust a limit.
  capnp::SegmentArrayMessageReader reader_;
  std::vector<capnp::List<profile_capnp::ProfileStep>::Reader> lists_;
  std::vector<TileProfilePlanView> plans_;
};

}  // namespace vyr_package::detail
