// The library's JSON form: a lossless round trip, absent keys as defaults, and refusals that name
// where the text or the value is wrong.

#include "vyr_package/json_form.hpp"

#include <nlohmann/json.hpp>

#include <sstream>

#include "support/fixtures.hpp"

namespace vyr_test {
namespace {

TEST(JsonForm, RoundTripsPackagesAndReports) {
  const Application app = reference_package();
  const std::string text = to_json(app);
  EXPECT_TRUE(text.ends_with("}\n"));
  EXPECT_EQ(*from_json(text), app);
  EXPECT_EQ(*from_json<ProfileReport>(to_json(reference_report())), reference_report());
}

// The text is laid out as nlohmann-json's dump(2) lays it out, whether streamed or returned.
TEST(JsonForm, StreamedTextIsTheReturnedTextInTheDocumentLayout) {
  const std::string text = to_json(reference_package());
  EXPECT_EQ(nlohmann::ordered_json::parse(text).dump(2) + "\n", text);
  std::ostringstream stream;
  write_json(reference_package(), stream);
  EXPECT_EQ(stream.str(), text);
  EXPECT_EQ(to_json(Application{}),
            nlohmann::ordered_json::parse(to_json(Application{})).dump(2) + "\n");
}

TEST(JsonForm, AbsentKeysTakeTheDefaults) {
  EXPECT_EQ(*from_json("{}"), Application{});
  const auto app = from_json(R"({"host_exchange": {"calls": [{"name": "c"}]}})");
  ASSERT_TRUE(succeeds(app));
  EXPECT_EQ(app->host_exchange.calls[0].invocations, 1u);  // as in the message
}

TEST(JsonForm, RefusalsNameTheirPlace) {
  const struct {
    const char* text;
    const char* message;
  } cases[] = {
      {"{\n  \"tiles\": [}",
       "2:13: syntax error while parsing value - unexpected '}'; "
       "expected '[', '{', or a literal"},
      {"[]", "top level: expected an object"},
      {R"({"tiles": [{"segments": [{"adress": 1}]}]})",
       "tiles[0].segments[0].adress: unknown field"},
      {R"({"tiles": [{"physical_tile": "0x100000000"}]})",
       "tiles[0].physical_tile: expected an unsigned 32-bit number (0 to 4294967295)"},
      {R"({"tiles": [{"segments": [{"data": "0g"}]}]})",
       "tiles[0].segments[0].data: invalid hexadecimal digit near offset 0"},
      {R"({"tiles": [{"segments": [{"data": "0a0Bz0"}]}]})",
       "tiles[0].segments[0].data: invalid hexadecimal digit near offset 4"},
      {R"({"tiles": [{"segments": [{"data": "0a0"}]}]})",
       "tiles[0].segments[0].data: expected an even number of hexadecimal digits"},
      {R"({"profile_tiles": [{"steps": [{"kind": "compute"}]}]})",
       "profile_tiles[0].steps[0].kind: expected one of Exchange, Compute, Synchronization, Idle"},
      {R"({"host_exchange": {"pages": [{"index": true}]}})",
       "host_exchange.pages[0].index: expected an unsigned 32-bit number (0 to 4294967295)"},
      {R"({"tiles": [{"segments": [{"address": 1e400}]}]})",
       "tiles[0].segments[0].address: expected an unsigned 32-bit number (0 to 4294967295)"},
      {R"({"tiles": [{}, {"entry_point": 1, "entry_point": 2}]})",
       "tiles[1].entry_point: duplicate key"},
      // The form nests seven levels deep: the eighth is refused where it opens.
      {R"({"tiles": [{"segments": [{"data": [[[[1]]]]}]}]})",
       "1:37: nested deeper than 7 levels, more than the form has"},
  };
  for (const auto& c : cases) EXPECT_TRUE(fails_with(from_json(c.text), c.message)) << c.text;
}

TEST(JsonForm, BlobsReadInEitherCase) {
  const auto app = from_json(R"({"tiles": [{"segments": [{"data": "0aFf"}]}]})");
  ASSERT_TRUE(succeeds(app));
  EXPECT_EQ(app->tiles[0].segments[0].data, (std::vector<std::uint8_t>{0x0a, 0xff}));
}

// Ten million '[' stop at the first level too many, before any more of the text is read.
TEST(JsonForm, DeepNestingStopsAtTheFirstExtraLevel) {
  const std::string text(10'000'000, '[');
  EXPECT_TRUE(
      fails_with(from_json(text), "1:8: nested deeper than 7 levels, more than the form has"));
}

// An object with more keys than any record has fields holds an unknown one, or the text would be
// a quadratic search for duplicates.
TEST(JsonForm, ObjectsWithMoreKeysThanAnyRecordAreRefused) {
  std::string text = "{";
  for (int i = 0; i < 100; ++i) text += "\"k" + std::to_string(i) + "\": 0,";
  text.back() = '}';
  const auto read = from_json(text);
  ASSERT_FALSE(read.has_value());
  EXPECT_NE(read.error().message().find(" keys"), std::string::npos) << read.error().message();
}

TEST(JsonForm, ASourceNamesTheFile) {
  EXPECT_TRUE(fails_with(from_json("{", "a.json"),
                         "a.json:1:2: syntax error while parsing object key - unexpected end of "
                         "input; expected string literal"));
  EXPECT_TRUE(fails_with(from_json("{\"x\": 1}", "a.json"), "a.json: x: unknown field"));
}

TEST(JsonForm, TextsThatAreNotUtf8AreReplacedNotThrown) {
  const DebugSymbol symbol{.name = std::string("a\xff"), .address = 1};
  EXPECT_EQ(to_json(symbol), "{\n  \"name\": \"a\xef\xbf\xbd\",\n  \"address\": 1\n}\n");
}

}  // namespace
}  // namespace vyr_test
