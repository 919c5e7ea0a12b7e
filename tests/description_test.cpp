// Every field of every record survives the message codec and the JSON form, and the debug
// rendering shows it under its name. The records are filled from their descriptions, so a field
// added to a record and its description but missed by the writer, the reader or the JSON form
// fails here without this file changing.

#include <concepts>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "support/fixtures.hpp"
#include "vyr_package/json_form.hpp"

namespace vyr_test {
namespace {

template <class T>
inline constexpr bool is_list_v = false;
template <class T>
inline constexpr bool is_list_v<std::vector<T>> = true;

// Gives every leaf its own non-default value: numbers count up from 1, texts carry the count in
// multibyte UTF-8, enumerators cycle through the non-default ones, lists get two elements.
class Filler {
 public:
  template <class T>
  void fill(T& value) {
    if constexpr (is_described_v<T>) {
      for_each_field(value, [&](std::string_view, auto& member) { fill(member); });
    } else if constexpr (is_list_v<T>) {
      value.resize(2);
      for (auto& element : value) fill(element);
    } else if constexpr (is_described_enum_v<T>) {
      const auto table = enumerators<T>();
      value = table[1 + next() % (table.size() - 1)].second;
    } else if constexpr (std::same_as<T, bool>) {
      value = true;
    } else if constexpr (std::same_as<T, std::string>) {
      value = "värde-Ω-" + std::to_string(next());
    } else {
      value = static_cast<T>(next());
    }
  }

 private:
  std::uint32_t next() { return ++count_; }
  std::uint32_t count_ = 0;
};

template <class T>
T filled() {
  T value{};
  Filler().fill(value);
  return value;
}

// Validation ties some fields to others (tiles named by bindings and plans, addresses inside the
// tile window, pages named by slices); these keep their filled values where they can and move
// only into the ranges validation accepts.
Application valid_filled_package() {
  Application app = filled<Application>();
  const std::uint32_t tile = app.tiles[0].physical_tile;
  std::uint32_t next_address = kTileMemoryBase;
  for (TileImage& image : app.tiles) {
    for (Segment& segment : image.segments) {
      segment.address = next_address;
      next_address += 0x100;
    }
  }
  for (auto* bindings : {&app.inputs, &app.outputs, &app.weights}) {
    for (Binding& binding : *bindings) {
      for (RegionSlice& slice : binding.slices) {
        slice.tile = tile;
        slice.tile_address += kTileMemoryBase;
      }
    }
  }
  for (std::size_t i = 0; i < app.profile_tiles.size(); ++i) {
    TileProfilePlan& plan = app.profile_tiles[i];
    plan.physical_tile = app.tiles[i].physical_tile;
    for (std::uint32_t s = 0; s < plan.steps.size(); ++s) plan.steps[s].local_index = s;
  }
  for (DebugRegion& region : app.debug_regions) region.physical_tile = tile;
  for (DeviceConfigWrite& write : app.device_config_writes) write.offset *= 4;
  HostExchange& exchange = app.host_exchange;
  for (HostPage& page : exchange.pages) page.size += 0x10000;
  exchange.attach_order = {exchange.pages[1].index, exchange.pages[0].index};
  exchange.command_page = exchange.pages[1].index;
  for (HostCall& call : exchange.calls) {
    for (auto* slices : {&call.inputs, &call.outputs}) {
      for (HostSlice& slice : *slices) slice.page = exchange.pages[0].index;
    }
    call.input_batch_ends = {1, 2};
    call.output_batch_ends = {2};
  }
  return app;
}

ProfileReport filled_report() {
  ProfileReport report = filled<ProfileReport>();
  for (TileProfile& tile : report.tiles) {
    for (std::uint32_t s = 0; s < tile.samples.size(); ++s) tile.samples[s].step.local_index = s;
  }
  return report;
}

TEST(Description, FilledPackageIsValid) {
  ASSERT_TRUE(valid_filled_package().validate());
}

TEST(Description, MessageCodecCarriesEveryField) {
  const Application app = valid_filled_package();
  std::vector<std::uint8_t> bytes;
  ASSERT_TRUE(app.write(bytes));
  EXPECT_EQ(*Application::read(bytes), app);

  const ProfileReport report = filled_report();
  bytes.clear();
  ASSERT_TRUE(report.write(bytes));
  EXPECT_EQ(*ProfileReport::read(bytes), report);
}

TEST(Description, JsonFormCarriesEveryField) {
  const Application app = filled<Application>();
  EXPECT_EQ(*from_json(to_json(app)), app);
  const ProfileReport report = filled<ProfileReport>();
  EXPECT_EQ(*from_json<ProfileReport>(to_json(report)), report);
}

TEST(Description, ViewWritesTheJsonFormOfItsRecords) {
  const Application app = valid_filled_package();
  const std::vector<std::uint8_t> bytes = written(app);
  const auto view = PackageView::read(bytes);
  ASSERT_TRUE(view);
  std::ostringstream text;
  write_json(*view, text);
  EXPECT_EQ(text.str(), to_json(app));
}

// The debug text a field's value is expected to appear as, after "name: ".
template <class T>
std::string expected_debug(const T& value) {
  if constexpr (is_list_v<T>) {
    std::string out;
    for (const auto& element : value) out += (out.empty() ? "" : ", ") + expected_debug(element);
    return "[" + out + "]";
  } else if constexpr (std::same_as<T, std::string>) {
    return "\"" + value + "\"";  // the filled texts need no escapes
  } else if constexpr (std::same_as<T, bool>) {
    return value ? "true" : "false";
  } else if constexpr (std::same_as<T, std::uint8_t>) {
    return std::to_string(value);  // bytes show as numbers, not characters
  } else {
    return debug_text(value);
  }
}

template <class Record>
void expect_debug_names_every_field(const Record& record) {
  const std::string text = debug_text(record);
  for_each_field(record, [&](std::string_view name, const auto& member) {
    EXPECT_NE(text.find(std::string(name) + ": " + expected_debug(member)), std::string::npos)
        << record_name<Record>() << "." << name << " in " << text;
    using Member = std::remove_cvref_t<decltype(member)>;
    if constexpr (is_described_v<Member>) expect_debug_names_every_field(member);
    if constexpr (is_list_v<Member>) {
      if constexpr (is_described_v<typename Member::value_type>) {
        for (const auto& element : member) expect_debug_names_every_field(element);
      }
    }
  });
}

TEST(Description, DebugRenderingNamesEveryField) {
  expect_debug_names_every_field(filled<Application>());
  expect_debug_names_every_field(filled<ProfileReport>());
}

template <class Record>
std::vector<std::string_view> field_names() {
  std::vector<std::string_view> names;
  for_each_field<Record>([&](const auto& field) { names.push_back(field.name); });
  return names;
}

// Code that walks records walks views too (the package diff does), so each view names the
// fields of the record it mirrors, in the same order.
TEST(Description, ViewsNameTheFieldsOfTheRecordsTheyMirror) {
  EXPECT_EQ(field_names<TileView>(), field_names<TileImage>());
  EXPECT_EQ(field_names<SegmentView>(), field_names<Segment>());
}

TEST(Description, EnumeratorNamesGoBothWays) {
  for (const auto& [name, kind] : enumerators<StepKind>()) {
    EXPECT_EQ(enum_name(kind), name);
    EXPECT_EQ(enum_from_name<StepKind>(name), kind);
    EXPECT_EQ(debug_text(kind), name);
  }
  EXPECT_EQ(enum_name(static_cast<StepKind>(9)), "");
  EXPECT_EQ(enum_from_name<ExchangeActivityKind>("send"), std::nullopt);
  EXPECT_EQ(debug_text(static_cast<ExchangeActivityKind>(7)), "ExchangeActivityKind(7)");
}

}  // namespace
}  // namespace vyr_test
