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
