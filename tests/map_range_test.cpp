// `map --range START:END`: what it accepts and how it says what is wrong.

#include <gtest/gtest.h>

#include "map_range.hpp"

namespace {

// One input of parse_address_range. It is paired with either the range it yields or the exact
// message it raises.
struct RangeCase {
  const char* text;
  std::uint64_t begin, end;  // when accepted
  // A non-null value must equal the exception's what() text in full.
  const char* error;         // nullptr: accepted
};

// Hexadecimal takes a 0x or 0X prefix, and the two halves may mix bases. Every syntax failure gets
// one message that quotes the whole input. Empty or reversed ranges, and ranges outside the window
// 0x4c000:0xe8000, get their own messages. The second case shows END may equal the window's end,
// while 0xe8001 is refused.
TEST(MapRange, ParsesHexadecimalAndDecimalWithinTheWindow) {
  const RangeCase cases[] = {
      {"0x4c000:0x4d000", 0x4c000, 0x4d000, nullptr},
      {"0X4C000:0XE8000", 0x4c000, 0xe8000, nullptr},
      {"311296:311297", 311296, 311297, nullptr},
      {"0x4c000:312000", 0x4c000, 312000, nullptr},
      {"", 0, 0,
       "--range: expects START:END, two addresses in hexadecimal (0x4c000) or decimal, "
       "not ''"},
      {"0x4c000", 0, 0,
       "--range: expects START:END, two addresses in hexadecimal (0x4c000) or "
       "decimal, not '0x4c000'"},
      {"0x4c000:-5", 0, 0,
       "--range: expects START:END, two addresses in hexadecimal (0x4c000) "
       "or decimal, not '0x4c000:-5'"},
      {"0x:0x4d000", 0, 0,
       "--range: expects START:END, two addresses in hexadecimal (0x4c000) "
       "or decimal, not '0x:0x4d000'"},
      {"0x4c000:0x4d000:1", 0, 0,
       "--range: expects START:END, two addresses in hexadecimal "
       "(0x4c000) or decimal, not '0x4c000:0x4d000:1'"},
      {"0x4c000:99999999999999999999999", 0, 0,
       "--range: expects START:END, two addresses in hexadecimal (0x4c000) or decimal, not "
       "'0x4c000:99999999999999999999999'"},
      {"0x4d000:0x4c000", 0, 0, "--range: 0x4d000:0x4c000 is empty: START must be below END"},
      {"0x4d000:0x4d000", 0, 0, "--range: 0x4d000:0x4d000 is empty: START must be below END"},
      {"0x0:0x4d000", 0, 0,
       "--range: 0x0:0x4d000 is not within the tile memory window 0x4c000:0xe8000"},
      {"0x4c000:0xe8001", 0, 0,
       "--range: 0x4c000:0xe8001 is not within the tile memory window 0x4c000:0xe8000"},
  };
  for (const RangeCase& c : cases) {
    try {
      // "--range" is the option name that begins every message checked below.
      const vyr_tool::AddressRange range = vyr_tool::parse_address_range(c.text, "--range");
      EXPECT_EQ(c.error, nullptr) << c.text;
      EXPECT_EQ(range, (vyr_tool::AddressRange{c.begin, c.end})) << c.text;
    } catch (const CLI::ValidationError& error) {
      // This is an ASSERT, so a case expected to succeed stops here. Otherwise the next line would
      // build a std::string from a null pointer.
      ASSERT_NE(c.error, nullptr) << c.text << ": " << error.what();
      EXPECT_EQ(std::string(error.what()), c.error) << c.text;
    }
  }
}

}  // namespace
