// Running out of memory anywhere in the library is an error naming what was being done, never an
// exception leaving a public function nor a malformed-message error. Allocations fail on demand:
// this program replaces the global operator new, which the library's allocations reach too. It
// replaces the matching operator delete as well: a sanitizer's own delete would call every block
// from malloc() a mismatch.

#include <atomic>
#include <cstdlib>
#include <functional>
#include <new>
#include <sstream>

#include "support/fixtures.hpp"

namespace {

// Allocations of at least this many bytes fail; 0 lets every allocation through.
std::atomic<std::size_t> failing_from{0};

}  // namespace

void* operator new(std::size_t size) {
  const std::size_t limit = failing_from.load(std::memory_order_relaxed);
  if (limit != 0 && size >= limit) throw std::bad_alloc();
  if (void* block = std::malloc(size == 0 ? 1 : size)) return block;
  throw std::bad_alloc();
}

// Not inlined: g++ would then see free() of a block from operator new in every delete
// expression, and warn of a mismatch that is just what this pair means.
[[gnu::noinline]] void operator delete(void* block) noexcept {
  std::free(block);
}
[[gnu::noinline]] void operator delete(void* block, std::size_t) noexcept {
  std::free(block);
}

namespace vyr_test {
namespace {

// While one lives, allocations of `bytes` or more fail.
class FailingAllocations {
 public:
  explicit FailingAllocations(std::size_t bytes) { failing_from = bytes; }
  ~FailingAllocations() { failing_from = 0; }
  FailingAllocations(const FailingAllocations&) = delete;
  FailingAllocations& operator=(const FailingAllocations&) = delete;
};

constexpr std::size_t kLarge = 256u << 10;

// A package whose tile 0 fills the whole tile memory window with data, whose one plan has many
// steps, and whose tile list is long: each of its operations needs an allocation of kLarge.
Application large_package() {
  Application app = minimal_package();
  app.tiles[0].segments = {Segment{.address = kTileMemoryBase,
                                   .memory_size = kTileMemorySize,
                                   .data = std::vector<std::uint8_t>(kTileMemorySize, 7)}};
  for (std::uint32_t tile = 1; tile < 20000; ++tile) app.tiles.push_back({.physical_tile = tile});
  TileProfilePlan plan{.physical_tile = 0};
  for (std::uint32_t i = 0; i < 20000; ++i) plan.steps.push_back({.local_index = i});
  app.profile_tiles = {plan};
  app.outputs = {Binding{
      .name = std::string(kProfileCyclesOutput),
      .dtype = "u32",
      .slices = {
          {.tile = 0, .tile_address = kTileMemoryBase, .file_offset = 0, .size = 4 * 20001}}}};
  return app;
}

template <class T>
void expect_out_of_memory(const Result<T>& result, const std::string& activity) {
  ASSERT_FALSE(result.has_value());
  EXPECT_EQ(result.error().kind(), ErrorKind::Capnp);
  EXPECT_EQ(result.error().capnp_kind(), "OVERLOADED");
  EXPECT_EQ(result.error().message(), "out of memory while " + activity);
}

TEST(OutOfMemory, EveryOperationReportsIt) {
  const Application app = large_package();
  ASSERT_TRUE(succeeds(app.validate()));
  const auto bytes = written(app);
  const auto view = PackageView::read(bytes);
  ASSERT_TRUE(succeeds(view));
  const std::vector<std::uint8_t> run_output(4 * 20001, 1);
  std::stringstream stream(std::string(bytes.begin(), bytes.end()));

  const FailingAllocations failing(kLarge);
  expect_out_of_memory(Application::read(bytes), "reading an application package");
  expect_out_of_memory(Application::read(stream), "reading an application package");
  expect_out_of_memory(PackageView::read(bytes), "reading an application package");
  expect_out_of_memory(app.tile_image(0), "building a tile image");
  expect_out_of_memory(view->tile_image(0), "building a tile image");
  expect_out_of_memory(app.profile_report(run_output, 1), "building a profile report");
  expect_out_of_memory(view->profile_report(run_output, 1), "building a profile report");
  expect_out_of_memory(view->to_application(), "copying a package view into records");
  std::vector<std::uint8_t> out;
  expect_out_of_memory(app.write(out), "validating an application package");
  EXPECT_TRUE(out.empty());
}

TEST(OutOfMemory, LookupsAndReportsThatNeedLittleStillWork) {
  const Application app = large_package();
  const std::vector<std::uint8_t> run_output(4 * 20001, 1);
  const FailingAllocations failing(kLarge);
  EXPECT_TRUE(succeeds(app.output_binding(kProfileCyclesOutput)));
  EXPECT_TRUE(succeeds(app.output_bytes(kProfileCyclesOutput, run_output)));
  EXPECT_TRUE(succeeds(app.tile_geometry(0)));
}

}  // namespace
}  // namespace vyr_test
