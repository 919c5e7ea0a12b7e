// The bytes of written messages: header values, struct sizes and field positions.

#include "support/fixtures.hpp"
#include "support/messages.hpp"

namespace vyr_test {
namespace {

namespace wire = application_capnp;

// Copies the bytes so that EXPECT_EQ can compare them with a literal byte list and print both
// sides when they differ.
std::vector<std::uint8_t> bytes_of(capnp::Data::Reader data) {
  return std::vector<std::uint8_t>(data.begin(), data.end());
}

// Writes one package once per test and reads it back as untyped structs, so each test can check
// raw data and pointer sections without the generated accessors.
class WrittenLayout : public ::testing::Test {
 protected:
  WrittenLayout() {
    Application app = reference_package();
    // Pushing an entry point and a binding with one slice guarantees that the entry-point, binding
    // and slice lists are non-empty for the size and position checks.
    app.entry_points.push_back({.name = "main", .command = 1, .external_syncs = 2});
    app.inputs.push_back(
        Binding{.name = "in",
                .dtype = "u8",
                .shape = {4},
                .slices = {{.tile = 0, .tile_address = 0x4c000, .file_offset = 0, .size = 4}}});
    // Idle comes fourth in the step kinds, so it is stored as 3 at bytes 12-13 of the step, which
    // FieldsSitAtTheirBytePositions checks.
    app.profile_tiles[0].steps[0].kind = StepKind::Idle;
    EXPECT_TRUE(succeeds(app.write(bytes)));
    // FlatArrayMessageReader needs word-aligned memory, and a byte vector's storage has no such
    // guarantee. The bytes are copied into a word array, whose size is exact because a written
    // message is a whole number of words.
    words = kj::heapArray<capnp::word>(bytes.size() / sizeof(capnp::word));
    memcpy(words.begin(), bytes.data(), bytes.size());
    reader = std::make_unique<capnp::FlatArrayMessageReader>(words.asPtr());
    root = reader->getRoot<capnp::AnyStruct>();
  }

  std::vector<std::uint8_t> bytes;
  // Declared before `reader`, so it is destroyed after the reader that points into it.
  kj::Array<capnp::word> words;
  // Held by pointer: the reader's destructor may throw, which a fixture's may not.
  std::unique_ptr<capnp::FlatArrayMessageReader> reader;
  // Valid only while `reader` and `words` live.
  capnp::AnyStruct::Reader root;
};

// Little-endian words: 5 at bytes 0-3, 0x4c000 as 00 C0 04 00 at bytes 4-7, and 0x9c000 at bytes
// 8-11. Pointer 1 is the six-byte target "vyr21" with its trailing zero.
TEST_F(WrittenLayout, HeaderIsFixed) {
  EXPECT_EQ(bytes_of(root.getDataSection()),
            (std::vector<std::uint8_t>{5, 0, 0, 0, 0x00, 0xC0, 0x04, 0, 0x00, 0xC0, 0x09, 0, 0, 0,
                                       0, 0}));
  EXPECT_EQ(root.getPointerSection().size(), 12u);
  const auto target = root.getPointerSection()[1].getAs<capnp::Data>();
  EXPECT_EQ(bytes_of(target), (std::vector<std::uint8_t>{'v', 'y', 'r', '2', '1', 0}));
}

// Sizes are compared exactly, so a section that grew or shrank in either direction fails and names
// the struct.
TEST_F(WrittenLayout, EveryStructHasItsDocumentedSize) {
  struct Expected {
    const char* name;
    capnp::AnyStruct::Reader item;
    std::size_t data_bytes;
    std::size_t pointers;
  };
  const auto tile = first_element(root, 2);
  const auto binding = first_element(root, 3);
  const auto exchange = child(root, 6);
  const auto call = first_element(exchange, 2);
  const auto plan = first_element(root, 9);
  const auto step = first_element(plan, 0);
  const Expected expected[] = {
      {"tile_image", tile, 16, 1},
      {"segment", first_element(tile, 0), 16, 1},
      {"binding", binding, 0, 4},
      {"region_slice", first_element(binding, 3), 24, 0},
      {"host_exchange", exchange, 16, 3},
      {"host_page", first_element(exchange, 0), 16, 0},
      {"host_call", call, 16, 5},
      {"host_slice", first_element(call, 1), 32, 0},
      {"entry_point", first_element(root, 7), 8, 1},
      {"device_config_write", first_element(root, 8), 8, 0},
      {"tile_profile_plan", plan, 8, 1},
      {"profile_step", step, 24, 4},
      {"metadata_entry", first_element(step, 2), 0, 2},
      {"exchange_activity", first_element(step, 3), 16, 0},
      {"debug_symbol", first_element(root, 10), 8, 1},
      {"debug_region", first_element(root, 11), 16, 1},
  };
  for (const Expected& e : expected) {
    SCOPED_TRACE(e.name);
    EXPECT_EQ(e.item.getDataSection().size(), e.data_bytes);
    EXPECT_EQ(e.item.getPointerSection().size(), e.pointers);
  }
}

// Each struct is reached by pointer index from the root. For example, the segment holds address
// 0x4c000, then 8, then 5, each in four bytes.
TEST_F(WrittenLayout, FieldsSitAtTheirBytePositions) {
  const auto tile = bytes_of(first_element(root, 2).getDataSection());
  EXPECT_EQ(tile, (std::vector<std::uint8_t>{0, 0, 0, 0, 0x00, 0xC0, 0x04, 0, 0x00, 0xC1, 0x04, 0,
                                             0x00, 0xC2, 0x04, 0}));
  const auto segment = bytes_of(first_element(first_element(root, 2), 0).getDataSection());
  EXPECT_EQ(segment,
            (std::vector<std::uint8_t>{0x00, 0xC0, 0x04, 0, 8, 0, 0, 0, 5, 0, 0, 0, 0, 0, 0, 0}));
  const auto page = bytes_of(first_element(child(root, 6), 0).getDataSection());
  EXPECT_EQ(page,
            (std::vector<std::uint8_t>{0, 0, 0, 0, 0, 0, 0, 0, 0x00, 0x10, 0, 0, 0, 0, 0, 0}));
  const auto call = bytes_of(first_element(child(root, 6), 2).getDataSection());
  EXPECT_EQ(call, (std::vector<std::uint8_t>{2, 0, 0, 0, 4, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}))
      << "invocations 1 is stored as 0";
  const auto step = bytes_of(first_element(first_element(root, 9), 0).getDataSection());
  EXPECT_EQ(step, (std::vector<std::uint8_t>{0, 0, 0, 0, 7,  0, 0, 0, 0, 0, 0, 0,
                                             3, 0, 0, 0, 13, 0, 0, 0, 0, 0, 0, 0}))
      << "kind Idle at bytes 12-13, exchange_event_cycles at 16-19";
  const auto activity =
      bytes_of(first_element(first_element(first_element(root, 9), 0), 3).getDataSection());
  EXPECT_EQ(activity, (std::vector<std::uint8_t>{1, 0, 2, 0, 3, 0, 0, 0, 11, 0, 0, 0, 1, 0, 0, 0}));
  const auto region = bytes_of(first_element(root, 11).getDataSection());
  EXPECT_EQ(region, (std::vector<std::uint8_t>{0xFF, 0xFF, 0xFF, 0xFF, 0x00, 0xC0, 0x04, 0, 8, 0, 0,
                                               0, 0, 0, 0, 0}));
}

// A field with a default is stored XORed with it. Invocations defaults to 1, so 1 is stored as 0,
// 0 as 1, and 5 (101 in binary) as 4 (100).
TEST(Layout, InvocationsAreStoredExclusiveOrOne) {
  for (const auto& [invocations, stored] :
       std::vector<std::pair<std::uint32_t, std::uint8_t>>{{1, 0}, {0, 1}, {5, 4}}) {
    capnp::MallocMessageBuilder message;
    auto call = message.initRoot<wire::HostCall>();
    call.setInvocations(invocations);
    const auto data = capnp::toAny(call.asReader()).getDataSection();
    EXPECT_EQ(bytes_of(data),
              (std::vector<std::uint8_t>{0, 0, 0, 0, 0, 0, 0, 0, stored, 0, 0, 0, 0, 0, 0, 0}))
        << invocations;
  }
  // A root struct with empty data and pointer sections has no stored invocations. Reading it
  // yields stored 0, which XOR the default gives 1.
  capnp::MallocMessageBuilder empty;
  empty.getRoot<capnp::AnyPointer>().initAsAnyStruct(0, 0);
  const auto bytes = frame(empty);
  kj::ArrayPtr<const capnp::word> words(reinterpret_cast<const capnp::word*>(bytes.data()),
                                        bytes.size() / sizeof(capnp::word));
  capnp::FlatArrayMessageReader absent(words);
  EXPECT_EQ(absent.getRoot<wire::HostCall>().getInvocations(), 1u);
}

// A bool with a false default is stored as is. Bit 96 of the data section is bit 0 of byte 12, so
// setting it true leaves only byte 12 equal to 1.
TEST(Layout, PairedIsBitZeroOfByteTwelve) {
  capnp::MallocMessageBuilder message;
  message.initRoot<profile_capnp::ExchangeActivity>().setPaired(true);
  const auto data =
      capnp::toAny(message.getRoot<profile_capnp::ExchangeActivity>().asReader()).getDataSection();
  EXPECT_EQ(bytes_of(data),
            (std::vector<std::uint8_t>{0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0}));
}

}  // namespace
}  // namespace vyr_test
