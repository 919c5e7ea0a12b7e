#include <atomic>
#include <chrono>
#include <thread>

#include "support/fixtures.hpp"
#include "support/log_capture.hpp"

namespace vyr_test {
namespace {

TEST(Log, EventsBelowTheLevelAndWithoutSinkAreDropped) {
  std::vector<uint8_t> buffer;
  {
    LogCapture capture(LogLevel::Warn);
    ASSERT_TRUE(succeeds(minimal_package().write(buffer)));
    EXPECT_TRUE(capture.events().empty());
  }
  // Nothing installed: still works, nothing recorded anywhere.
  ASSERT_TRUE(succeeds(minimal_package().write(buffer)));
}

TEST(Log, SinkMayBeReplacedWhileOtherThreadsLog) {
  std::atomic<bool> stop = false;
  std::atomic<int> seen = 0;
  std::thread logger([&] {
    const Application app = minimal_package();
    while (!stop) (void)app.tile_image(0);
  });
  for (int i = 0; i < 200; ++i) {
    set_log_sink(
        [&](const LogEvent& event) {
          if (event.target == "vyr_package") ++seen;
        },
        LogLevel::Trace);
    set_log_sink(nullptr);
  }
  set_log_sink([&](const LogEvent&) { ++seen; }, LogLevel::Trace);
  // Bounded, so that a sink that is never called fails the test instead of hanging it.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (seen == 0 && std::chrono::steady_clock::now() < deadline) std::this_thread::yield();
  stop = true;
  logger.join();
  set_log_sink(nullptr);
  EXPECT_GT(seen.load(), 0);
}

}  // namespace
}  // namespace vyr_test
