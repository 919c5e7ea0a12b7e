// Consistency of the host exchange: the page table, the host command word, and every host call
// with its slices and batch boundaries. Runs as the last stage of Application::validate.

#include <string>

#include "core/checked.hpp"
#include "core/key_positions.hpp"
#include "core/message_format.hpp"
#include "rules/validate_stages.hpp"

namespace vyr_package {

using detail::checked_add;
using detail::format_message;

namespace {

// The host command word takes this many bytes at command_offset in command_page. With a 64-byte
// page, offset 60 fits and offset 61 does not.
constexpr std::uint64_t kCommandWordBytes = 4;

// The size of each page, looked up by its index.
class PageSizes {
 public:
  // Holds a reference to the page vector, so it must not outlive that vector. index_pages builds
  // it from exchange.pages, which outlives the whole validation call.
  explicit PageSizes(const std::vector<HostPage>& pages)
      : pages_(pages),
        indices_(detail::keys_of(pages, [](const HostPage& page) { return page.index; })) {}

  // A first_repeat equal to the page count is treated as every index being distinct.
  bool has_repeats() const { return indices_.first_repeat() != pages_.size(); }
  bool contains(std::uint32_t index) const { return indices_.contains(index); }
  std::optional<std::uint64_t> size_of(std::uint32_t index) const {
    // Uses the last position of the index. Once repeats have been rejected, that is its only
    // position.
    const auto position = indices_.last_position(index);
    if (!position) return std::nullopt;
    return pages_[*position].size;
  }

 private:
  const std::vector<HostPage>& pages_;
  detail::KeyPositions<std::uint32_t> indices_;
};

std::string at(std::string_view list, std::size_t index) {
  return std::string(list) + "[" + std::to_string(index) + "]";
}

// Rejects a table with repeated indices first, then any attach_order entry that names an absent
// page. On failure, where names the offending list or element, for example
// host_exchange.attach_order[2].
Result<PageSizes> index_pages(const HostExchange& exchange, std::string& where) {
  PageSizes pages(exchange.pages);
  if (pages.has_repeats()) {
    where = "host_exchange.pages";
    return PackageError::invalid("invalid host page table");
  }
  for (std::size_t k = 0; k < exchange.attach_order.size(); ++k) {
    if (!pages.contains(exchange.attach_order[k])) {
      where = at("host_exchange.attach_order", k);
      return PackageError::invalid("invalid host page table");
    }
  }
  return pages;
}

// Whether [offset, offset + size) lies inside a page of `page_size` bytes, without wrapping.
bool fits_in_page(std::uint64_t offset, std::uint64_t size, std::uint64_t page_size) {
  // checked_add stops a wrapped end from passing: offset 2^64 - 2 with size 4 fails instead of
  // ending at 2.
  const auto end = checked_add(offset, size);
  return end && *end <= page_size;
}

Result<void> check_startup(const HostExchange& exchange, const PageSizes& pages) {
  const auto page_size = pages.size_of(exchange.command_page);
  // A missing command page and a command word that runs past its page give the same error.
  if (!page_size || !fits_in_page(exchange.command_offset, kCommandWordBytes, *page_size)) {
    return PackageError::invalid("invalid host startup protocol");
  }
  return {};
}

// `where` holds the call's path, and receives the slice's.
Result<void> check_slices(const HostCall& call, std::string_view direction,
                          const std::vector<HostSlice>& slices, const PageSizes& pages,
                          std::string& where) {
  for (std::size_t k = 0; k < slices.size(); ++k) {
    const HostSlice& slice = slices[k];
    // Paths build on the call's path, for example host_exchange.calls[1].inputs[0]. where changes
    // only on failure.
    const std::string slice_path = where + at(direction, k);
    const auto page_size = pages.size_of(slice.page);
    if (!page_size) {
      where = slice_path;
      return PackageError::invalid(
          format_message("host call {} references missing page", call.name));
    }
    // Besides fitting inside its page, a slice's file_offset + size must not overflow 64 bits.
    if (!fits_in_page(slice.page_offset, slice.size, *page_size) ||
        !checked_add(slice.file_offset, slice.size)) {
      where = slice_path;
      return PackageError::invalid(
          format_message("host call {} has an invalid slice range", call.name));
    }
  }
  return {};
}

// `where` holds the call's path, and receives that of the part that breaks a rule.
Result<void> check_call(const HostCall& call, const PageSizes& pages, std::string& where) {
  // Checks run in a fixed order and the first failure wins: invocations, input batch ends, output
  // batch ends, input slices, then output slices.
  if (call.invocations == 0) {
    where += ".invocations";
    return PackageError::invalid(format_message("host call {} has no invocations", call.name));
  }
  if (auto ok = validate_host_batch_ends(call, "input", call.input_batch_ends, call.inputs.size());
      !ok) {
    where += ".input_batch_ends";
    return ok;
  }
  if (auto ok =
          validate_host_batch_ends(call, "output", call.output_batch_ends, call.outputs.size());
      !ok) {
    where += ".output_batch_ends";
    return ok;
  }
  if (auto ok = check_slices(call, ".inputs", call.inputs, pages, where); !ok) return ok;
  return check_slices(call, ".outputs", call.outputs, pages, where);
}

}  // namespace

// Boundaries are cumulative slice counts. They must rise strictly, each must be at most
// slice_count, and the last must equal it. With 5 slices, [2, 5] passes, [2, 2] fails at the
// second 2, and [3] fails as covering 3 of 5. With no slices, only an empty list passes.
Result<void> validate_host_batch_ends(const HostCall& call, std::string_view direction,
                                      std::span<const std::uint32_t> ends,
                                      std::size_t slice_count) {
  std::uint64_t previous = 0;
  for (std::uint32_t end : ends) {
    if (end <= previous || end > slice_count) {
      return PackageError::invalid(format_message("host call {} has invalid {} batch boundary {}",
                                                  call.name, direction, end));
    }
    previous = end;
  }
  if (previous != slice_count) {
    return PackageError::invalid(format_message("host call {} {} batches cover {} of {} slices",
                                                call.name, direction, previous, slice_count));
  }
  return {};
}

Result<void> detail::validate_host_exchange(const HostExchange& exchange, std::string& where) {
  auto pages = index_pages(exchange, where);
  if (!pages) return std::move(pages).error();
  // The startup command word is checked only when the exchange has at least one call.
  if (!exchange.calls.empty()) {
    if (auto ok = check_startup(exchange, *pages); !ok) {
      where = "host_exchange.command_page";
      return ok;
    }
  }
  for (std::size_t i = 0; i < exchange.calls.size(); ++i) {
    where = at("host_exchange.calls", i);
    if (auto ok = check_call(exchange.calls[i], *pages, where); !ok) return ok;
  }
  where.clear();
  return {};
}

}  // namespace vyr_package
