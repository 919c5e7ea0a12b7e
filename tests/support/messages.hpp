#pragma once

// Helpers for tests that look at, build or patch messages below the record level.

#include <capnp/any.h>
#include <capnp/message.h>
#include <capnp/schema.h>
#include <capnp/serialize.h>

#include <cstdint>
#include <functional>
#include <string_view>
#include <utility>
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

// The pointer field `field` (its schema name) of `parent`, untyped, to put there what the schema
// does not expect.
template <class Struct>
capnp::AnyPointer::Builder field_pointer(Struct parent, const char* field) {
  using Reads = typename Struct::Builds;
  const auto slot =
      capnp::Schema::from<Reads>().getFieldByName(field).getProto().getSlot().getOffset();
  return capnp::AnyStruct::Builder(std::move(parent)).getPointerSection()[slot];
}

// Reads the struct at `pointer` of `parent` as an untyped struct.
capnp::AnyStruct::Reader child(capnp::AnyStruct::Reader parent, unsigned pointer);
// The first element of the struct list at `pointer` of `parent`.
capnp::AnyStruct::Reader first_element(capnp::AnyStruct::Reader parent, unsigned pointer);

// Points pointer `slot` of `to` at the object that the same pointer of `from` points at, as a
// writer that stores equal values once makes it. Both structs lie in one segment, `to`'s pointer
// null until then.
void share_pointer(capnp::AnyStruct::Builder from, capnp::AnyStruct::Builder to, unsigned slot);

// A package of `tiles` tiles, tile i numbered i, each with one segment at the window's base of
// `blob_bytes` bytes whose data is the one blob that they all share, byte k of it k % 251.
std::vector<std::uint8_t> shared_blob_package(unsigned tiles, unsigned blob_bytes);

// A report of one tile whose `samples` samples all share one step, of kernel `kernel_bytes` 'k's.
std::vector<std::uint8_t> shared_step_report(unsigned samples, unsigned kernel_bytes);

// Runs `work` in a child process and returns the child's peak resident memory growth in bytes
// above what it held when it started, or -1 when the child did not exit normally.
long peak_memory_growth(const std::function<void()>& work);

}  // namespace vyr_test
