#pragma once

// Helpers for tests that look at, build or patch messages below the record level.

#include <capnp/any.h>
#include <capnp/message.h>
#include <capnp/serialize.h>

#include <cstdint>
#include <functional>
#include <string_view>
#include <vector>

#include "vyr_package/wire.hpp"

namespace vyr_test {

// Frames a built message as the library's writers do.
std::vector<std::uint8_t> frame(capnp::MessageBuilder& message);

// A single-tile package built directly with the generated builders, with the given header; the
// caller may change it further before framing.
void build_header(vyr_package::application_capnp::Application::Builder root,
                  std::uint32_t version = 5, std::string_view target = "vyr21",
                  std::uint32_t base = 0x4c000, std::uint32_t size = 0x9c000);

// The package an earlier writer produced: only the header, tiles and profile plans present,
// every other pointer null (568 bytes).
std::vector<std::uint8_t> earlier_writer_package();

// Replaces every occurrence of `marker` in `bytes` with `replacement` (same length).
void patch(std::vector<std::uint8_t>& bytes, std::string_view marker, std::string_view replacement);

// Reads the struct at `pointer` of `parent` as an untyped struct.
capnp::AnyStruct::Reader child(capnp::AnyStruct::Reader parent, unsigned pointer);
// The first element of the struct list at `pointer` of `parent`.
capnp::AnyStruct::Reader first_element(capnp::AnyStruct::Reader parent, unsigned pointer);

// Runs `work` in a child process and returns the child's peak resident memory growth in bytes
// above what it held when it started, or -1 when the child did not exit normally.
long peak_memory_growth(const std::function<void()>& work);

}  // namespace vyr_test
