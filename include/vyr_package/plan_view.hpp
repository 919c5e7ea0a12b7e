#pragma once

// A package's profiling plans as a PackageView reads them: checked once with the package, then
// read from the package's bytes on each access, never copied into records. A package of a few
// hundred thousand steps is read without building a record, or allocating, per step; to_record()
// gives the owning record, equal to what Application::read gives for the same step. Every value
// lives as long as the view it came from.

#include <cstddef>
#include <cstdint>
#include <iterator>
#include <string_view>

#include "vyr_package/application.hpp"
#include "vyr_package/export.hpp"
#include "vyr_package/profile.hpp"

namespace vyr_package {

namespace detail {
class PlanSteps;
}

struct VYR_PACKAGE_API ProfileMetadataView {
  std::string_view name;
  std::string_view value;
  ProfileMetadata to_record() const { return {std::string(name), std::string(value)}; }
};

// The fields of ProfileStep, under the same names, each read where it lies.
class VYR_PACKAGE_API ProfileStepView {
 public:
  std::uint32_t local_index() const;
  std::uint32_t phase() const;
  std::uint32_t epoch() const;
  std::string_view operation() const;
  StepKind kind() const;
  std::string_view kernel() const;
  std::size_t metadata_count() const;
  ProfileMetadataView metadata(std::size_t index) const;  // index < metadata_count()
  std::size_t exchange_activity_count() const;
  ProfileExchangeActivity exchange_activity(std::size_t index) const;  // as above
  std::uint32_t exchange_event_cycles() const;

  ProfileStep to_record() const;

 private:
  friend class ProfileStepRange;
  ProfileStepView(const detail::PlanSteps* steps, std::uint32_t plan, std::uint32_t index)
      : steps_(steps), plan_(plan), index_(index) {}
  const detail::PlanSteps* steps_;
  std::uint32_t plan_;
  std::uint32_t index_;
};

// A plan's steps, indexed and iterated as a span is.
class VYR_PACKAGE_API ProfileStepRange {
 public:
  class iterator {
   public:
    using iterator_category = std::input_iterator_tag;
    using value_type = ProfileStepView;
    using difference_type = std::ptrdiff_t;
    iterator() = default;
    ProfileStepView operator*() const { return (*range_)[index_]; }
    iterator& operator++() {
      ++index_;
      return *this;
    }
    iterator operator++(int) {
      iterator before = *this;
      ++index_;
      return before;
    }
    friend bool operator==(const iterator&, const iterator&) = default;

   private:
    friend class ProfileStepRange;
    iterator(const ProfileStepRange* range, std::size_t index) : range_(range), index_(index) {}
    const ProfileStepRange* range_ = nullptr;
    std::size_t index_ = 0;
  };

  ProfileStepRange() = default;
  std::size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }
  ProfileStepView operator[](std::size_t index) const {
    return ProfileStepView(steps_, plan_, static_cast<std::uint32_t>(index));
  }
  iterator begin() const { return iterator(this, 0); }
  iterator end() const { return iterator(this, size_); }

 private:
  friend class detail::PlanSteps;
  ProfileStepRange(const detail::PlanSteps* steps, std::uint32_t plan, std::size_t size)
      : steps_(steps), plan_(plan), size_(size) {}
  const detail::PlanSteps* steps_ = nullptr;
  std::uint32_t plan_ = 0;
  std::size_t size_ = 0;
};

// The fields of TileProfilePlan, under the same names.
struct VYR_PACKAGE_API TileProfilePlanView {
  std::uint32_t physical_tile = 0;
  ProfileStepRange steps;

  TileProfilePlan to_record() const;
};

}  // namespace vyr_package
