#pragma once

// The readers' resource promise, checked for every input: records hold at most a few elements per
// word of the message, and a read's peak heap is at most a small multiple of the input plus the
// records it returns.

#include <algorithm>
#include <cstdint>
#include <span>

#include "allocation_meter.hpp"
#include "fuzz_check.hpp"
#include "vyr_package/vyr_package.hpp"

// A composite struct list spends a word per element and a number list fits two in a word; traversal
// may visit each word twice. Eight leaves room without admitting a list of bytes read as structs.
inline constexpr std::uint64_t kElementsPerWord = 8;
// Beyond the input and the returned records, a read holds the message layer's tables and a copy of
// an unaligned input: a small multiple of the input, and a constant for the smallest ones.
inline constexpr std::size_t kInputMultiple = 4;
inline constexpr std::size_t kFixedAllowance = 64 << 10;
// The readers let any message traverse the larger of twice its size and 64 MiB, so that tiles may
// share data: a message's reads count as if it were at least half that size.
inline constexpr std::size_t kTraversalFloorBytes = std::size_t{64} << 20;
// A read that fails may have built records before failing, and frees them. Every list is reserved
// to its exact length, no element is smaller than a word (empty elements are refused), and the
// largest record one word can produce is a report's sample (152 bytes): at most 19 bytes of
// records per byte of input, beside the 4 of the message layer and an unaligned copy, and a copy of
// the input that a stream read makes: 24, with room to spare for the allocator's rounding.
inline constexpr std::size_t kRecordBytesPerInputByte = 32;

inline std::uint64_t elements(const vyr_package::ProfileStep& step) {
  return 1 + step.metadata.size() + step.exchange_activities.size();
}

inline std::uint64_t elements(const vyr_package::Binding& binding) {
  return 1 + binding.shape.size() + binding.slices.size();
}

inline std::uint64_t elements(const vyr_package::Application& app) {
  std::uint64_t count = app.tiles.size() + app.entry_points.size() +
                        app.device_config_writes.size() + app.profile_tiles.size() +
                        app.debug_symbols.size() + app.debug_regions.size() +
                        app.host_exchange.pages.size() + app.host_exchange.attach_order.size();
  for (const auto& tile : app.tiles) count += tile.segments.size();
  for (const auto* bindings : {&app.inputs, &app.outputs, &app.weights}) {
    for (const auto& binding : *bindings) count += elements(binding);
  }
  for (const auto& call : app.host_exchange.calls) {
    count += 1 + call.inputs.size() + call.outputs.size() + call.input_batch_ends.size() +
             call.output_batch_ends.size();
  }
  for (const auto& plan : app.profile_tiles) {
    for (const auto& step : plan.steps) count += elements(step);
  }
  return count;
}

inline std::uint64_t elements(const vyr_package::ProfileReport& report) {
  std::uint64_t count = report.tiles.size();
  for (const auto& tile : report.tiles) {
    for (const auto& sample : tile.samples) count += elements(sample.step);
  }
  return count;
}

// Runs `read` on `input` and checks both bounds; returns its result.
template <class Read>
auto bounded_read(std::span<const std::uint8_t> input, Read read) {
  const std::size_t traversable = std::max(input.size(), kTraversalFloorBytes / 2);
  const AllocationMeter meter;
  auto result = read(input);
  FUZZ_CHECK(meter.peak() <= kRecordBytesPerInputByte * traversable + kFixedAllowance);
  if (result) {
    FUZZ_CHECK(meter.peak() <= kInputMultiple * input.size() + meter.held() + kFixedAllowance);
    FUZZ_CHECK(elements(*result) <= kElementsPerWord * (traversable / 8));
  }
  return result;
}
