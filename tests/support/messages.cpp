#include "support/messages.hpp"

#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <string>

namespace vyr_test {

std::vector<std::uint8_t> frame(capnp::MessageBuilder& message) {
  const auto words = capnp::messageToFlatArray(message);
  const auto bytes = words.asBytes();
  return std::vector<std::uint8_t>(bytes.begin(), bytes.end());
}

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
  ASSERT_EQ(marker.size(), replacement.size());
  auto at = bytes.begin();
  bool found = false;
  while ((at = std::search(at, bytes.end(), marker.begin(), marker.end())) != bytes.end()) {
    std::copy(replacement.begin(), replacement.end(), at);
    found = true;
  }
  ASSERT_TRUE(found) << "marker not in message: " << marker;
}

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
  for (unsigned i = 1; i < 4; ++i) {
    steps[i].setLocalIndex(i);
    steps[i].setKind(static_cast<vyr_package::profile_capnp::StepKind>(i));
  }
  return frame(message);
}

namespace {

long resident_bytes() {
  std::ifstream status("/proc/self/statm");
  long pages_total = 0, pages_resident = 0;
  status >> pages_total >> pages_resident;
  return pages_resident * sysconf(_SC_PAGESIZE);
}

}  // namespace

long peak_memory_growth(const std::function<void()>& work) {
  int pipe_ends[2];
  if (pipe(pipe_ends) != 0) return -1;
  const pid_t pid = fork();
  if (pid == 0) {
    close(pipe_ends[0]);
    const long before = resident_bytes();
    work();
    struct rusage usage {};
    getrusage(RUSAGE_SELF, &usage);
    const long growth = usage.ru_maxrss * 1024 - before;
    (void)!write(pipe_ends[1], &growth, sizeof growth);
    _exit(0);
  }
  close(pipe_ends[1]);
  long growth = -1;
  if (read(pipe_ends[0], &growth, sizeof growth) != sizeof growth) growth = -1;
  close(pipe_ends[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? growth : -1;
}

}  // namespace vyr_test
