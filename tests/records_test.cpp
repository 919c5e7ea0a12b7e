/*
 * Checks the package record types and their error and result wrappers: the empty default
 * Application and its refusal to validate, range-checked conversion of 16-bit values to enums, the
 * debug text of records and errors, how a field path is put in front of an error's text, how error
 * messages show bytes that are not valid UTF-8, and how Result holds either a value or a
 * PackageError. Each test builds values directly and compares them with expected text or fields.
 */
#include "support/fixtures.hpp"

namespace vyr_test {
namespace {

// The only non-empty field of a default Application is its compiler version, and validate() turns
// the empty tile list into an error with exactly this text.
TEST(Records, DefaultApplicationIsEmptyAndInvalid) {
  const Application app;
  EXPECT_EQ(app.compiler_version, "0.1.0");
  EXPECT_TRUE(app.tiles.empty() && app.inputs.empty() && app.outputs.empty() &&
              app.weights.empty() && app.entry_points.empty() && app.device_config_writes.empty() &&
              app.profile_tiles.empty() && app.debug_symbols.empty() && app.debug_regions.empty());
  EXPECT_EQ(app.host_exchange, HostExchange{});
  EXPECT_TRUE(fails_with(app.validate(), "application has no tiles"));
  // Designated initializers with all zero values must equal a value-initialized Segment, so
  // equality has to cover every field, including the empty data.
  EXPECT_EQ(Segment{}, (Segment{.address = 0, .memory_size = 0, .data = {}, .flags = 0}));
}

TEST(Records, EnumConversionRefusesValuesOutsideTheTable) {
  // Values 3 and 2 are the last accepted enumerators; one past each (4 and 3) must fail as
  // SchemaEnum and keep the rejected number.
  EXPECT_EQ(*step_kind_from_u16(3), StepKind::Idle);
  EXPECT_EQ(*exchange_activity_kind_from_u16(2), ExchangeActivityKind::PartnerBusy);
  const auto step = step_kind_from_u16(4);
  ASSERT_TRUE(fails_as(step, ErrorKind::SchemaEnum));
  EXPECT_EQ(step.error().schema_enum_value(), 4);
  const auto activity = exchange_activity_kind_from_u16(3);
  ASSERT_TRUE(fails_as(activity, ErrorKind::SchemaEnum));
  EXPECT_EQ(activity.error().schema_enum_value(), 3);
}

TEST(Records, DebugRenderingNamesRecordsFieldsAndEnumerators) {
  // Debug text names the record, then gives name: value pairs in declaration order; fields left
  // unset still appear with their zero values, as start_cycle and end_cycle do below.
  EXPECT_EQ(debug_text(minimal_package().tiles[0].segments[0]),
            "Segment { address: 311296, memory_size: 8, data: [1, 2, 3, 4], flags: 5 }");
  EXPECT_EQ(debug_text(ProfileExchangeActivity{
                .fanout = 2, .paired = true, .kind = ExchangeActivityKind::PartnerBusy}),
            "ProfileExchangeActivity { fanout: 2, paired: true, kind: PartnerBusy, start_cycle: 0, "
            "end_cycle: 0 }");
  // A quote and a newline inside a name are escaped in the debug text, and the whole string is
  // quoted.
  EXPECT_EQ(debug_text(DebugSymbol{.name = "a\"b\n", .address = 1}),
            "DebugSymbol { name: \"a\\\"b\\n\", address: 1 }");
  // Only the start and two fragments of the whole reference package are checked, so nested tiles
  // and host calls are covered without pinning the full text.
  const std::string app = debug_text(reference_package());
  EXPECT_TRUE(app.starts_with("Application { compiler_version: \"0.1.0\", tiles: [TileImage {"));
  EXPECT_NE(app.find("kind: Compute"), std::string::npos);
  EXPECT_NE(app.find("HostCall { name: \"batched\""), std::string::npos);
}

TEST(Errors, DebugAndReadableRenderings) {
  // Each error kind's debug form names its variant and payload, and a missing UTF-8 error length
  // shows as None.
  EXPECT_EQ(debug_text(PackageError::invalid("application has no tiles")),
            "Invalid(\"application has no tiles\")");
  EXPECT_EQ(debug_text(PackageError::schema_enum(4)), "SchemaEnum(4)");
  EXPECT_EQ(debug_text(PackageError::utf8(3, 1)),
            "Utf8(Utf8Error { valid_up_to: 3, error_len: Some(1) })");
  EXPECT_EQ(debug_text(PackageError::utf8(3, std::nullopt)),
            "Utf8(Utf8Error { valid_up_to: 3, error_len: None })");
  EXPECT_EQ(debug_text(PackageError::capnp("FAILED", "bad pointer")),
            "Capnp(Exception { kind: \"FAILED\", description: \"bad pointer\" })");
  EXPECT_EQ(PackageError::invalid("duplicate physical tile 3").to_string(),
            "duplicate physical tile 3");
  EXPECT_EQ(PackageError::capnp("FAILED", "bad pointer").message(), "bad pointer");
  EXPECT_EQ(PackageError::io(std::make_error_code(std::errc::no_such_file_or_directory)).kind(),
            ErrorKind::Io);
  // Equality compares payloads, so errors of one kind with different text or lengths differ.
  EXPECT_NE(PackageError::invalid("a"), PackageError::invalid("b"));
  EXPECT_NE(PackageError::utf8(3, 1), PackageError::utf8(3, 2));
}

TEST(Errors, AFieldPathGoesBeforeTheTextAndKeepsTheMessage) {
  // with_field_path changes to_string and the debug text but leaves message() as the bare text,
  // and the path takes part in equality.
  const PackageError located = PackageError::utf8(0, 1).with_field_path("inputs[2].name");
  EXPECT_EQ(located.field_path(), "inputs[2].name");
  EXPECT_EQ(located.message(), "invalid utf-8 sequence of 1 bytes from index 0");
  EXPECT_EQ(located.to_string(), "inputs[2].name: invalid utf-8 sequence of 1 bytes from index 0");
  EXPECT_EQ(debug_text(located),
            "Utf8(Utf8Error { valid_up_to: 0, error_len: Some(1) }) at inputs[2].name");
  // to_string of a Capnp error puts its kind in parentheses after the malformed message wording,
  // while message() alone is just the description.
  EXPECT_EQ(PackageError::capnp("FAILED", "bad pointer").with_field_path("tiles[0]").to_string(),
            "tiles[0]: malformed message (FAILED): bad pointer");
  EXPECT_NE(located, PackageError::utf8(0, 1));
  EXPECT_TRUE(PackageError::utf8(0, 1).field_path().empty());
}

TEST(Errors, MessagesAreValidUtf8WhateverTheyQuote) {
  struct Case {
    std::string quoted, shown;
  };
  // Each byte that does not belong to valid UTF-8 is shown as a \xNN escape, one per byte,
  // whichever field quotes it; valid multi-byte text passes unchanged.
  const Case cases[] = {
      {"plain", "plain"},
      {"caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x98\x80", "caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x98\x80"},
      {"\xff", "\\xff"},
      {"a\x80"
       "b",
       "a\\x80b"},
      {"cut \xc3", "cut \\xc3"},            // a sequence that ends early
      {"\xe2\x82x", "\\xe2\\x82x"},         // one broken by a byte that cannot continue it
      {"\xc0\xaf", "\\xc0\\xaf"},           // an overlong form
      {"\xed\xa0\x80", "\\xed\\xa0\\x80"},  // a surrogate
  };
  for (const Case& c : cases) {
    // Labels any failure with the expected text, so the failing case can be found among the eight.
    SCOPED_TRACE(c.shown);
    // Each case is checked through three fields: inside a Capnp description, as an Invalid message
    // and as a Capnp kind.
    EXPECT_EQ(PackageError::capnp("FAILED", "[" + c.quoted + "]").message(), "[" + c.shown + "]");
    EXPECT_EQ(PackageError::invalid(c.quoted).message(), c.shown);
    EXPECT_EQ(PackageError::capnp(c.quoted, "x").capnp_kind(), c.shown);
  }
}

TEST(Results, HoldValueOrError) {
  // A Result converts to true only when it holds a value, and value() on an error throws
  // BadResultAccess.
  Result<int> ok = 5;
  ASSERT_TRUE(ok);
  EXPECT_EQ(*ok, 5);
  EXPECT_EQ(ok.value(), 5);
  Result<int> failed = PackageError::invalid("no");
  EXPECT_FALSE(failed.has_value());
  EXPECT_EQ(failed.error().message(), "no");
  EXPECT_THROW((void)failed.value(), BadResultAccess);
  // A default Result<void> counts as success.
  Result<void> done;
  EXPECT_TRUE(done);
  Result<void> refused = PackageError::invalid("no");
  EXPECT_FALSE(refused);
  EXPECT_THROW(refused.value(), BadResultAccess);
}

}  // namespace
}  // namespace vyr_test
