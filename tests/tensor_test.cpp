// A binding's values gathered through its slices: zeros where the image has them, several slices
// across tiles, and the errors that name what is wrong.

#include "vyr_package/tensors.hpp"

#include <algorithm>
#include <numeric>
#include <random>

#include "support/fixtures.hpp"

namespace vyr_test {
namespace {

std::vector<std::uint8_t> counting(std::uint8_t first, std::size_t count) {
  std::vector<std::uint8_t> bytes(count);
  std::iota(bytes.begin(), bytes.end(), first);
  return bytes;
}

// Tile 0: 8 data bytes in a 16-byte segment, a 16-byte gap, then a full 8-byte segment.
// Tile 1: one full 8-byte segment. Tile 2: no segments.
// Weight "w" (u8, 40 bytes): 32 bytes of tile 0 from 0x4c008 (the tail, the gap, the second
// segment), 4 bytes of padding, 4 bytes of tile 1 from 0x4c004.
Application gathered_package() {
  Application app;
  app.tiles = {
      {.physical_tile = 0,
       .segments = {{.address = 0x4c000, .memory_size = 16, .data = counting(1, 8)},
                    {.address = 0x4c020, .memory_size = 8, .data = counting(9, 8)}}},
      {.physical_tile = 1,
       .segments = {{.address = 0x4c000, .memory_size = 8, .data = counting(21, 8)}}},
      {.physical_tile = 2},
  };
  app.weights = {{.name = "w",
                  .dtype = "u8",
                  .shape = {40},
                  .slices = {{.tile = 0, .tile_address = 0x4c008, .file_offset = 0, .size = 32},
                             {.tile = 1, .tile_address = 0x4c004, .file_offset = 36, .size = 4}}}};
  app.inputs = {{.name = "image",
                 .dtype = "u8",
                 .shape = {2},
                 .slices = {{.tile = 1, .tile_address = 0x4c000, .size = 2}}}};
  app.outputs = {{.name = "logits",
                  .dtype = "u8",
                  .shape = {1},
                  .slices = {{.tile = 0, .tile_address = 0x4c000, .size = 1}}}};
  return app;
}

std::vector<std::uint8_t> expected_w() {
  std::vector<std::uint8_t> bytes(24, 0);  // the segment's tail, then the gap
  const auto second = counting(9, 8);
  bytes.insert(bytes.end(), second.begin(), second.end());
  bytes.insert(bytes.end(), 4, 0);  // padding no slice covers
  for (std::uint8_t value : {25, 26, 27, 28}) bytes.push_back(value);
  return bytes;
}

// The records and the same package read in place give the same result.
template <class Check>
void for_both(const Application& app, Check check) {
  check(tensor(app, "w"), "records");
  const std::vector<std::uint8_t> bytes = written(app);
  const auto view = PackageView::read(bytes);
  ASSERT_TRUE(succeeds(view));
  check(tensor(*view, "w"), "view");
}

TEST(Tensor, GathersSlicesWithTheImagesZeros) {
  ASSERT_TRUE(succeeds(gathered_package().validate()));
  for_both(gathered_package(), [](const Result<Tensor>& gathered, const char* from) {
    ASSERT_TRUE(succeeds(gathered)) << from;
    EXPECT_EQ(gathered->found.kind, BindingKind::Weight) << from;
    EXPECT_EQ(gathered->found.binding->name, "w") << from;
    EXPECT_EQ(gathered->bytes, expected_w()) << from;
    const auto layout = array_layout(*gathered->found.binding, gathered->bytes.size());
    ASSERT_TRUE(succeeds(layout));
    EXPECT_EQ(layout->shape, std::vector<std::uint64_t>{40});
  });
}

TEST(Tensor, AnyBindingKindIsFound) {
  const Application app = gathered_package();
  const struct {
    const char* name;
    BindingKind kind;
    std::vector<std::uint8_t> bytes;
  } cases[] = {{"image", BindingKind::Input, {21, 22}},
               {"logits", BindingKind::Output, {1}},
               {"w", BindingKind::Weight, expected_w()}};
  for (const auto& c : cases) {
    const auto gathered = tensor(app, c.name);
    ASSERT_TRUE(succeeds(gathered)) << c.name;
    EXPECT_EQ(gathered->found.kind, c.kind) << c.name;
    EXPECT_EQ(
        binding_kind_name(gathered->found.kind),
        std::vector<std::string_view>({"input", "output", "weight"})[static_cast<int>(c.kind)]);
    EXPECT_EQ(gathered->bytes, c.bytes) << c.name;
  }
}

TEST(Tensor, LaterSliceWinsWhereSlicesOverlap) {
  Application app = gathered_package();
  app.weights[0].slices.push_back(
      {.tile = 1, .tile_address = 0x4c000, .file_offset = 30, .size = 2});
  std::vector<std::uint8_t> expected = expected_w();
  expected[30] = 21;
  expected[31] = 22;
  for_both(app, [&](const Result<Tensor>& gathered, const char* from) {
    ASSERT_TRUE(succeeds(gathered)) << from;
    EXPECT_EQ(gathered->bytes, expected) << from;
  });
}

TEST(Tensor, RefusesWhatCannotBeGathered) {
  struct Case {
    const char* name;
    std::function<void(Application&)> change;
    std::string message;
  };
  const std::vector<Case> cases = {
      {"slice below the load base",
       [](Application& a) {
         a.tiles[1].segments[0].address = 0x4c010;
         a.weights[0].slices[1].tile_address = 0x4c00c;
       },
       "binding w slice 1 (0x4c00c..0x4c010 on tile 1) lies outside the tile's image "
       "0x4c010..0x4c018"},
      {"slice past the image", [](Application& a) { a.weights[0].slices[0].size = 33; },
       "binding w slice 0 (0x4c008..0x4c029 on tile 0) lies outside the tile's image "
       "0x4c000..0x4c028"},
      {"slice on a tile without segments", [](Application& a) { a.weights[0].slices[1].tile = 2; },
       "binding w slice 1 (0x4c004..0x4c008 on tile 2) lies on a tile without segments"},
      {"slice on a tile the package lacks", [](Application& a) { a.weights[0].slices[1].tile = 7; },
       "binding w slice 1 (0x4c004..0x4c008 on tile 7) names a tile the package lacks"},
      {"overlapping segments in records nothing validated",
       [](Application& a) { a.tiles[0].segments[1].address = 0x4c00c; },
       "overlapping segments on tile 0: 0x4c000..0x4c010 and 0x4c00c..0x4c014"},
      {"offset far beyond the slices",
       [](Application& a) { a.weights[0].slices[1].file_offset = 1ull << 40; },
       "binding w: its slices cover 36 of its 1099511627780 bytes"},
  };
  for (const Case& c : cases) {
    Application app = gathered_package();
    c.change(app);
    EXPECT_TRUE(fails_with(tensor(app, "w"), c.message)) << c.name;
  }
}

TEST(Tensor, UnknownNamesListTheNearestOnes) {
  Application app = gathered_package();
  app.weights.push_back({.name = "conv1.w", .dtype = "u8"});
  app.weights.push_back({.name = "conv1.b", .dtype = "u8"});
  app.weights.push_back({.name = "conv2.w", .dtype = "u8"});
  EXPECT_TRUE(fails_with(tensor(app, "conv1.x"),
                         "no binding named conv1.x; nearest: conv1.b, "
                         "conv1.w, conv2.w"));
  EXPECT_TRUE(fails_with(find_binding(app, "zzzzzzzzzz"),
                         "no binding named zzzzzzzzzz among the package's 6 bindings"));
  const std::vector<std::string_view> names = {"logits", "logits_softmax", "image", "w"};
  EXPECT_EQ(near_names("logit", names), (std::vector<std::string>{"logits", "logits_softmax"}));
  EXPECT_EQ(near_names("", names), (std::vector<std::string>{"w"}));
  EXPECT_EQ(near_names("weights", names, 0), std::vector<std::string>{});
}

// The distance is computed in a band around the diagonal and capped: it must agree with the whole
// table wherever the true distance is within the bound.
TEST(Tensor, NearNamesAgreeWithTheWholeEditDistance) {
  const auto whole_distance = [](std::string_view a, std::string_view b) {
    std::vector<std::vector<std::size_t>> d(a.size() + 1, std::vector<std::size_t>(b.size() + 1));
    for (std::size_t i = 0; i <= a.size(); ++i) d[i][0] = i;
    for (std::size_t j = 0; j <= b.size(); ++j) d[0][j] = j;
    for (std::size_t i = 1; i <= a.size(); ++i) {
      for (std::size_t j = 1; j <= b.size(); ++j)
        d[i][j] =
            std::min({d[i - 1][j - 1] + (a[i - 1] != b[j - 1]), d[i - 1][j] + 1, d[i][j - 1] + 1});
    }
    return d[a.size()][b.size()];
  };
  std::mt19937 random(7);
  const auto word = [&](std::size_t length) {
    std::string text;
    for (std::size_t i = 0; i < length; ++i) text += static_cast<char>('a' + random() % 3);
    return text;
  };
  for (int round = 0; round < 2000; ++round) {
    const std::string name = word(random() % 30), candidate = word(random() % 30);
    const std::size_t bound = std::clamp<std::size_t>(name.size() / 3, 2, 8);
    const std::vector<std::string_view> one = {candidate};
    const bool near = !near_names(name, one).empty();
    const bool within = whole_distance(name, candidate) <= bound;
    const bool inside = !name.empty() && candidate.size() > name.size() &&
                        candidate.find(name) != std::string::npos;
    EXPECT_EQ(near, within || inside) << name << " / " << candidate;
  }
  // Long names cost a band of the table, not all of it: 100 names of 10 KB answer at once.
  std::vector<std::string> long_names;
  for (int i = 0; i < 100; ++i) long_names.push_back(std::string(10'000, 'a') + std::to_string(i));
  const std::vector<std::string_view> views(long_names.begin(), long_names.end());
  EXPECT_EQ(near_names(std::string(10'000, 'a') + "7", views, 1),
            (std::vector<std::string>{long_names[7]}));
}

}  // namespace
}  // namespace vyr_test
