// Binding extents and the place of an output in the runtime output buffer, where outputs lie back
// to back in package order, each occupying its extent.

#include "core/checked.hpp"
#include "core/failure.hpp"
#include "core/message_format.hpp"
#include "vyr_package/application.hpp"

namespace vyr_package {

Result<std::uint64_t> Binding::byte_len() const {
  std::uint64_t extent = 0;
  for (const RegionSlice& slice : slices) {
    const auto end = detail::checked_add(slice.file_offset, slice.size);
    if (!end)
      return PackageError::invalid(detail::format_message("binding {} file range overflows", name));
    extent = std::max(extent, *end);
  }
  return extent;
}

namespace {

constexpr std::string_view kLookingUpAnOutput = "looking up an output";

// The output named `name` and where it starts: outputs lie back to back in package order.
Result<OutputBinding> find_output(const std::vector<Binding>& outputs, std::string_view name) {
  std::uint64_t base = 0;
  for (const Binding& output : outputs) {
    // The matching output's own extent is never needed, so it is not computed.
    if (output.name == name) return OutputBinding{output, base};
    auto extent = output.byte_len();
    if (!extent) return std::move(extent).error();
    const auto next = detail::checked_add(base, *extent);
    if (!next) return PackageError::invalid("output binding size overflow");
    base = *next;
  }
  return PackageError::invalid(
      detail::format_message("application has no {} output binding", name));
}

// The output's bytes as a person counts them, first to last.
PackageError beyond_run_output(std::string_view name, std::uint64_t base, std::uint64_t end,
                               std::span<const std::uint8_t> run_output) {
  if (end == base) {
    return PackageError::invalid(
        detail::format_message("runtime output holds {} bytes, but output {} starts at byte {}",
                               run_output.size(), name, base));
  }
  return PackageError::invalid(
      detail::format_message("runtime output holds {} bytes, but output {} occupies bytes {} to {}",
                             run_output.size(), name, base, end - 1));
}

}  // namespace

Result<OutputBinding> Application::output_binding(std::string_view name) const& {
  return detail::memory_guarded(kLookingUpAnOutput, [&] { return find_output(outputs, name); });
}

Result<std::span<const std::uint8_t>> Application::output_bytes(
    std::string_view name, std::span<const std::uint8_t> run_output) const {
  return detail::memory_guarded(kLookingUpAnOutput, [&]() -> Result<std::span<const std::uint8_t>> {
    auto found = find_output(outputs, name);
    if (!found) return std::move(found).error();
    auto extent = found->binding.byte_len();
    if (!extent) return std::move(extent).error();
    const auto end = detail::checked_add(found->base, *extent);
    if (!end) return PackageError::invalid("output binding size overflow");
    if (*end > run_output.size()) return beyond_run_output(name, found->base, *end, run_output);
    return run_output.subspan(static_cast<std::size_t>(found->base),
                              static_cast<std::size_t>(*extent));
  });
}

Result<std::uint64_t> Application::run_output_size() const {
  std::uint64_t size = 0;
  for (const Binding& output : outputs) {
    auto extent = output.byte_len();
    if (!extent) return std::move(extent).error();
    const auto next = detail::checked_add(size, *extent);
    if (!next) return PackageError::invalid("output binding size overflow");
    size = *next;
  }
  return size;
}

}  // namespace vyr_package
