/*
 * Builds raw Cap'n Proto messages for tests that need bytes the library's own writers would not
 * produce: messages with only some fields, messages patched byte for byte, and messages whose
 * pointers are shared. frame turns a builder into framed bytes. share_pointer copies a near
 * pointer from one struct to another so both reference one object, which only works within one
 * segment. The shared-pointer builders therefore size their first segment to hold the whole
 * message and check that it did. peak_memory_growth runs work in a forked child and reports,
 * through a pipe, how far its peak resident memory rose.
 */
#include "support/messages.hpp"

#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>

namespace vyr_test {

std::vector<std::uint8_t> frame(capnp::MessageBuilder& message) {
  // messageToFlatArray adds the segment table in front of the segments, giving the same framing as
  // a stream write.
  const auto words = capnp::messageToFlatArray(message);
  const auto bytes = words.asBytes();
  return std::vector<std::uint8_t>(bytes.begin(), bytes.end());
}

// Fills the header fields and one tile that has only an entry point.
void build_header(vyr_package::application_capnp::Application::Builder root, std::uint32_t version,
                  std::string_view target, std::uint32_t base, std::uint32_t size) {
  root.setSchemaVersion(version);
  root.setTarget(capnp::Text::Reader(target.data(), target.size()));
  root.setTileMemoryBase(base);
  root.setTileMemorySize(size);
  root.initTiles(1)[0].setEntryPoint(0x4c000);
}

void patch(std::vector<std::uint8_t>& bytes, std::string_view marker,
           std::string_view replacement) {
  // The replacement must be the same length so that no offsets in the message move.
  ASSERT_EQ(marker.size(), replacement.size());
  auto at = bytes.begin();
  bool found = false;
  // Rewrites every occurrence of the marker, not just the first.
  while ((at = std::search(at, bytes.end(), marker.begin(), marker.end())) != bytes.end()) {
    std::copy(replacement.begin(), replacement.end(), at);
    found = true;
  }
  ASSERT_TRUE(found) << "marker not in message: " << marker;
}

// Reads pointer slot `pointer` of `parent` as a struct, without needing a schema.
capnp::AnyStruct::Reader child(capnp::AnyStruct::Reader parent, unsigned pointer) {
  return parent.getPointerSection()[pointer].getAs<capnp::AnyStruct>();
}

capnp::AnyStruct::Reader first_element(capnp::AnyStruct::Reader parent, unsigned pointer) {
  return parent.getPointerSection()[pointer]
      .getAs<capnp::AnyList>()
      .as<capnp::List<capnp::AnyStruct>>()[0];
}

// The package an earlier writer produced: only the header, tiles and profile plans present.
std::vector<std::uint8_t> earlier_writer_package() {
  // Sets only fields that existed for that writer. Everything else stays at its default.
  capnp::MallocMessageBuilder message;
  auto root = message.initRoot<vyr_package::application_capnp::Application>();
  root.setSchemaVersion(5);
  root.setTarget("vyr21");
  root.setTileMemoryBase(0x4c000);
  root.setTileMemorySize(0x9c000);
  root.initTiles(1)[0].setEntryPoint(0x4c000);
  auto steps = root.initProfileTiles(1)[0].initSteps(4);
  steps[0].setPhase(7);
  steps[0].setEpoch(3);
  steps[0].setExchangeEventCycles(13);
  steps[0].setOperation("operation.4");
  steps[0].setKernel("multicast");
  auto metadata = steps[0].initMetadata(1);
  metadata[0].setName("reason");
  metadata[0].setValue("LayoutRearrangement");
  auto activities = steps[0].initExchangeActivities(3);
  // Each tuple holds kind, start cycle, end cycle, fanout and paired, in that order, matching the
  // structured binding below.
  const std::tuple<std::uint16_t, std::uint32_t, std::uint32_t, std::uint16_t, bool> values[] = {
      {0, 2, 8, 3, true}, {1, 4, 10, 2, false}, {2, 1, 12, 3, true}};
  for (unsigned i = 0; i < 3; ++i) {
    const auto& [kind, start, end, fanout, paired] = values[i];
    activities[i].setKind(static_cast<vyr_package::profile_capnp::ExchangeActivityKind>(kind));
    activities[i].setStartCycle(start);
    activities[i].setEndCycle(end);
    activities[i].setFanout(fanout);
    activities[i].setPaired(paired);
  }
  // Steps 1 to 3 get local index i and the step kind numbered i. Step 0 keeps index 0 and kind 0.
  for (unsigned i = 1; i < 4; ++i) {
    steps[i].setLocalIndex(i);
    steps[i].setKind(static_cast<vyr_package::profile_capnp::StepKind>(i));
  }
  return frame(message);
}

void share_pointer(capnp::AnyStruct::Builder from, capnp::AnyStruct::Builder to, unsigned slot) {
  // A struct's pointers follow its data section.
  const auto pointer = [slot](capnp::AnyStruct::Builder s) {
    // Pointer slots are whole words, so the slot's address is the data section's end plus `slot`
    // words.
    return reinterpret_cast<capnp::word*>(s.getDataSection().end()) + slot;
  };
  const capnp::word* source = pointer(std::move(from));
  capnp::word* target = pointer(std::move(to));
  std::uint64_t value;
  std::memcpy(&value, static_cast<const void*>(source), sizeof value);
  // A near pointer's offset counts words from the end of the pointer to the object.
  const std::int64_t offset = static_cast<std::int32_t>(value & 0xffffffff) >> 2;
  // Rebases the pointer so it reaches the same object from the target slot. For example, a source
  // slot at word 100 with offset 5 points to word 106; from a target at word 200, the new offset
  // is 106 − 201 = −95.
  const std::int64_t rebased = (source + 1 + offset) - (target + 1);
  // Keeps the kind bits and the upper 32 bits, which hold the object's size, and replaces only the
  // offset.
  value = (value & 0xffffffff00000003) | (static_cast<std::uint64_t>(rebased) << 2 & 0xfffffffc);
  std::memcpy(static_cast<void*>(target), &value, sizeof value);
}

namespace {

// Frames a message built in one segment, as pointers shared by hand need.
std::vector<std::uint8_t> framed_in_one_segment(capnp::MallocMessageBuilder& message) {
  // A near pointer's offset has no meaning across segments, so a second segment would break the
  // shared pointers.
  EXPECT_EQ(message.getSegmentsForOutput().size(), 1u) << "the fixture needs one segment";
  return frame(message);
}

}  // namespace

std::vector<std::uint8_t> shared_blob_package(unsigned tiles, unsigned blob_bytes) {
  // The first segment's size in words covers the blob, the tile structs and some spare room, so
  // the whole message fits in one segment.
  capnp::MallocMessageBuilder message(blob_bytes / 8 + tiles * 8 + 1024);
  auto root = message.initRoot<vyr_package::application_capnp::Application>();
  build_header(root);
  auto list = root.initTiles(tiles);
  for (unsigned i = 0; i < tiles; ++i) {
    list[i].setPhysicalTile(i);
    list[i].setEntryPoint(0x4c000);
    auto segment = list[i].initSegments(1)[0];
    segment.setAddress(0x4c000);
    segment.setMemorySize(blob_bytes);
    if (i == 0) {
      auto blob = segment.initData(blob_bytes);
      // Only tile 0 holds the data. Every later tile points at the same bytes, so the message
      // stays small while readers see `tiles` times `blob_bytes` of data.
      for (unsigned k = 0; k < blob_bytes; ++k) blob[k] = static_cast<capnp::byte>(k % 251);
    } else {
      share_pointer(list[0].getSegments()[0], std::move(segment), 0);
    }
  }
  return framed_in_one_segment(message);
}

std::vector<std::uint8_t> shared_step_report(unsigned samples, unsigned kernel_bytes) {
  capnp::MallocMessageBuilder message(kernel_bytes / 8 + samples * 4 + 1024);
  auto root = message.initRoot<vyr_package::profile_capnp::Profile>();
  root.setSchemaVersion(5);
  auto list = root.initTiles(1)[0].initSamples(samples);
  // Only sample 0's step is built. The loop below points slot 0 of every other sample at it.
  list[0].initStep().initKernel(kernel_bytes);
  std::memset(list[0].getStep().getKernel().begin(), 'k', kernel_bytes);
  for (unsigned i = 1; i < samples; ++i) share_pointer(list[0], list[i], 0);
  return framed_in_one_segment(message);
}

namespace {

// The second field of statm is the number of resident pages, which is converted to bytes using the
// system page size.
long resident_bytes() {
  std::ifstream status("/proc/self/statm");
  long pages_total = 0, pages_resident = 0;
  status >> pages_total >> pages_resident;
  return pages_resident * sysconf(_SC_PAGESIZE);
}

}  // namespace

// Returns −1 if the pipe fails, the read is short, or the child does not exit with status 0.
long peak_memory_growth(const std::function<void()>& work) {
  int pipe_ends[2];
  if (pipe(pipe_ends) != 0) return -1;
  const pid_t pid = fork();
  if (pid == 0) {
    close(pipe_ends[0]);
    // Resident size is measured in the child just before `work` runs, so only what `work` adds
    // counts as growth.
    const long before = resident_bytes();
    work();
    struct rusage usage {};
    getrusage(RUSAGE_SELF, &usage);
    // ru_maxrss is in kilobytes on Linux, so it is scaled to bytes before subtracting.
    const long growth = usage.ru_maxrss * 1024 - before;
    (void)!write(pipe_ends[1], &growth, sizeof growth);
    _exit(0);
  }
  close(pipe_ends[1]);
  long growth = -1;
  // The read waits until the child writes or closes its end of the pipe.
  if (read(pipe_ends[0], &growth, sizeof growth) != sizeof growth) growth = -1;
  close(pipe_ends[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? growth : -1;
}

}  // namespace vyr_test
