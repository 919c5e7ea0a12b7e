/*
 * These tests check how a binding's byte length and the placement of output bindings in a run's
 * output buffer are computed, including where either computation overflows 64 bits. A binding's
 * length is the furthest end of its slices. Outputs are laid back to back in package order, so
 * each output's base is the sum of the lengths before it. The OutputLookup fixture gives two
 * outputs of 16 bytes each, plus an input, to show that lookups see outputs only.
 */
#include "support/fixtures.hpp"

namespace vyr_test {
namespace {

constexpr std::uint64_t kMax64 = UINT64_MAX;

Binding values_binding() {
  return Binding{.name = "values", .dtype = "u8", .shape = {16}, .slices = {}};
}

RegionSlice slice_at(std::uint64_t file_offset, std::uint64_t size) {
  return RegionSlice{.tile = 0, .tile_address = 0x4c000, .file_offset = file_offset, .size = size};
}

// The slices {12, 4}, {0, 4}, {12, 4} give 16, the furthest end, not 12, the sum. A slice ending
// exactly at 2^64 - 1 fits, while one starting at 2^64 - 1 with size 1 overflows.
TEST(ByteLen, IsTheFurthestEndNotTheSumOfSizes) {
  Binding binding = values_binding();
  EXPECT_EQ(*binding.byte_len(), 0u);
  binding.slices = {slice_at(12, 4), slice_at(0, 4), slice_at(12, 4)};
  EXPECT_EQ(*binding.byte_len(), 16u);
  binding.slices = {slice_at(kMax64 - 4, 4)};
  EXPECT_EQ(*binding.byte_len(), kMax64);
  binding.slices = {slice_at(0, 4), slice_at(kMax64, 1)};
  EXPECT_TRUE(fails_with(binding.byte_len(), "binding values file range overflows"));
}

class OutputLookup : public ::testing::Test {
 protected:
  // Both outputs repeat the slices from the byte-length test, so each is 16 bytes long.
  OutputLookup() {
    Binding values = values_binding();
    values.slices = {slice_at(12, 4), slice_at(0, 4), slice_at(12, 4)};
    Binding next = values;
    next.name = "next";
    app.outputs = {values, next};
    app.inputs = {Binding{.name = "input", .dtype = "u8", .shape = {}, .slices = {}}};
  }
  Application app = minimal_package();
};

// Values starts at 0, and next starts at 16, the length of values. The lookup is exact, so
// "Values" and an input's name both fail.
TEST_F(OutputLookup, OutputsLieBackToBackInPackageOrder) {
  const auto values = app.output_binding("values");
  ASSERT_TRUE(succeeds(values));
  // The result refers to the Application's own binding, which the address comparison confirms.
  EXPECT_EQ(&values->binding, &app.outputs[0]);
  EXPECT_EQ(values->base, 0u);
  const auto next = app.output_binding("next");
  ASSERT_TRUE(succeeds(next));
  EXPECT_EQ(&next->binding, &app.outputs[1]);
  EXPECT_EQ(next->base, 16u);
  EXPECT_EQ(app.run_output_size().value(), 32u);  // what a run's buffer holds: no more is read
  EXPECT_TRUE(fails_with(app.output_binding("absent"), "application has no absent output binding"));
  EXPECT_TRUE(fails_with(app.output_binding("input"), "application has no input output binding"));
  EXPECT_TRUE(fails_with(app.output_binding("Values"), "application has no Values output binding"));
}

// Finding next needs the length of values to compute its base, so an overflow in values fails that
// lookup. Values itself, with nothing before it, still resolves at base 0.
TEST_F(OutputLookup, OnlyOutputsBeforeTheMatchNeedAnExtent) {
  app.outputs[0].slices[0].file_offset = kMax64;
  EXPECT_TRUE(fails_with(app.outputs[0].byte_len(), "binding values file range overflows"));
  EXPECT_TRUE(fails_with(app.output_binding("next"), "binding values file range overflows"));
  EXPECT_TRUE(fails_with(app.validate(), "binding values file range overflows"));
  const auto values = app.output_binding("values");
  ASSERT_TRUE(succeeds(values));
  EXPECT_EQ(values->base, 0u);
}

// Outputs a and b are each 2^63 bytes, so b's base is 2^63. The base of c would be 2^64, which
// overflows, as does the whole run size.
TEST_F(OutputLookup, BaseOverflowIsRefused) {
  const std::uint64_t half = std::uint64_t{1} << 63;
  app.outputs = {Binding{.name = "a", .dtype = "u8", .shape = {}, .slices = {slice_at(0, half)}},
                 Binding{.name = "b", .dtype = "u8", .shape = {}, .slices = {slice_at(0, half)}},
                 Binding{.name = "c", .dtype = "u8", .shape = {}, .slices = {}}};
  EXPECT_EQ(app.output_binding("b")->base, half);
  EXPECT_TRUE(fails_with(app.output_binding("c"), "output binding size overflow"));
  EXPECT_TRUE(fails_with(app.run_output_size(), "output binding size overflow"));
}

// The buffer holds bytes 0 to 31, and next is bytes 16 to 31, so a 31-byte buffer is one short.
TEST_F(OutputLookup, OutputBytesAreCheckedAgainstTheRunOutput) {
  std::vector<std::uint8_t> run(32);
  for (std::size_t i = 0; i < run.size(); ++i) run[i] = static_cast<std::uint8_t>(i);
  const auto next = app.output_bytes("next", run);
  ASSERT_TRUE(succeeds(next));
  EXPECT_EQ(next->data(), run.data() + 16);
  EXPECT_EQ(next->size(), 16u);
  EXPECT_TRUE(fails_with(app.output_bytes("next", std::span(run).first(31)),
                         "runtime output holds 31 bytes, but output next occupies bytes 16 to 31"));
  EXPECT_TRUE(
      fails_with(app.output_bytes("absent", run), "application has no absent output binding"));
  app.outputs[1].slices = {slice_at(kMax64, 1)};
  EXPECT_TRUE(fails_with(app.output_bytes("next", run), "binding next file range overflows"));
  // This slice ends at 2^64 - 1, so its own length fits, but adding base 16 overflows.
  app.outputs[1].slices = {slice_at(kMax64 - 8, 8)};
  EXPECT_TRUE(fails_with(app.output_bytes("next", run), "output binding size overflow"));
}

// The binding found refers into the Application, so asking a temporary for it cannot compile.
template <class App>
concept LooksUpOutputs = requires(App&& app) {
  std::forward<App>(app).output_binding("y");
};
// Only an lvalue may look up outputs, since the binding returned refers into the Application.
static_assert(!LooksUpOutputs<Application>);
static_assert(LooksUpOutputs<const Application&>);

}  // namespace
}  // namespace vyr_test
