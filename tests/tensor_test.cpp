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

// One tile whose memory is the whole window, all zeros, and a weight of `repeats` slices that each
// read all of it: a package of a few kilobytes asking for `repeats` windows.
Application repeated_window(std::size_t repeats) {
  Application app;
  app.tiles = {{.physical_tile = 0,
                .segments = {{.address = kTileMemoryBase, .memory_size = kTileMemorySize}}}};
  Binding weight{
      .name = "w", .dtype = "u8", .shape = {static_cast<std::uint32_t>(repeats), kTileMemorySize}};
  for (std::size_t i = 0; i < repeats; ++i)
    weight.slices.push_back({.tile_address = kTileMemoryBase,
                             .file_offset = i * kTileMemorySize,
                             .size = kTileMemorySize});
  app.weights = {weight};
  return app;
}

// A byte image reads each distinct byte of tile memory at most 16 times, plus one window.
TEST(Tensor, ReadingTheSameMemoryOverAndOverIsBounded) {
  const std::size_t window = kTileMemorySize;
  const struct {
    std::size_t repeats;
    std::string refusal;  // empty: gathered
  } cases[] = {
      {17, ""},
      {18,
       "binding w: its slices read 11501568 bytes from 638976 distinct bytes of tile memory, "
       "more than 16 times as many plus 638976"},
      {1'000,
       "binding w: its slices read 638976000 bytes from 638976 distinct bytes of tile "
       "memory, more than 16 times as many plus 638976"},
      {10'000,
       "binding w: its slices read 6389760000 bytes from 638976 distinct bytes of tile "
       "memory, more than 16 times as many plus 638976"},
  };
  for (const auto& c : cases) {
    const Application app = repeated_window(c.repeats);
    ASSERT_TRUE(succeeds(app.validate())) << c.repeats;
    const std::vector<std::uint8_t> package = written(app);
    EXPECT_LT(package.size(), 32 * c.repeats + 1024) << c.repeats;
    const auto view = PackageView::read(package);
    ASSERT_TRUE(succeeds(view));
    std::uint64_t streamed = 0;
    const auto counted = write_tensor(*view, "w", [&](std::span<const std::uint8_t> piece) {
      streamed += piece.size();
      return Result<void>();
    });
    if (c.refusal.empty()) {
      const auto gathered = tensor(app, "w");
      ASSERT_TRUE(succeeds(gathered));
      EXPECT_EQ(gathered->bytes, std::vector<std::uint8_t>(c.repeats * window, 0));
      EXPECT_TRUE(succeeds(counted));
      EXPECT_EQ(streamed, c.repeats * window);
    } else {
      EXPECT_TRUE(fails_with(tensor(app, "w"), c.refusal)) << c.repeats;
      EXPECT_TRUE(fails_with(counted, c.refusal)) << c.repeats;
      EXPECT_EQ(streamed, 0u) << "refused before the first piece";
    }
  }
}

// Random slices over the tiles of gathered_package, overlapping and out of order: the gathered
// image is what applying each slice's bytes of the tile image in list order gives, and
// write_tensor hands over the same bytes in pieces of at most 256 KiB.
TEST(Tensor, GatheringAgreesWithApplyingSlicesInOrder) {
  std::mt19937 random(11);
  Application app = gathered_package();
  for (int round = 0; round < 300; ++round) {
    Binding& weight = app.weights[0];
    weight.slices.clear();
    const std::size_t count = 1 + random() % 8;
    for (std::size_t i = 0; i < count; ++i) {
      const std::uint32_t tile = random() % 2;
      const std::uint64_t image = tile == 0 ? 0x28 : 8;
      const std::uint64_t size = random() % (image + 1);
      const std::uint64_t start = random() % (image - size + 1);
      weight.slices.push_back({.tile = tile,
                               .tile_address = static_cast<std::uint32_t>(0x4c000 + start),
                               .file_offset = random() % 48,
                               .size = size});
    }
    std::vector<std::uint8_t> expected(*weight.byte_len(), 0);
    for (const RegionSlice& slice : weight.slices) {
      const auto image = app.tile_image(slice.tile);
      std::copy_n(image->begin() + (slice.tile_address - 0x4c000), slice.size,
                  expected.begin() + static_cast<std::ptrdiff_t>(slice.file_offset));
    }
    const auto gathered = tensor(app, "w");
    ASSERT_TRUE(succeeds(gathered)) << ::testing::PrintToString(weight);
    EXPECT_EQ(gathered->bytes, expected) << ::testing::PrintToString(weight);
    std::vector<std::uint8_t> streamed;
    ASSERT_TRUE(succeeds(write_tensor(app, "w", [&](std::span<const std::uint8_t> piece) {
      EXPECT_LE(piece.size(), std::size_t{256} << 10);
      streamed.insert(streamed.end(), piece.begin(), piece.end());
      return Result<void>();
    })));
    EXPECT_EQ(streamed, expected);
  }
}

// A sink's error ends the gather and comes back as it is.
TEST(Tensor, ASinksErrorEndsTheWrite) {
  const auto refused = write_tensor(gathered_package(), "w", [](std::span<const std::uint8_t>) {
    return Result<void>(PackageError::invalid("disk full"));
  });
  EXPECT_TRUE(fails_with(refused, "disk full"));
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
