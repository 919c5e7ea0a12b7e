// Escaping texts for a terminal: controls and backslashes escaped, everything else kept.

#include "vyr_package/terminal_text.hpp"

#include <gtest/gtest.h>

namespace {

TEST(TerminalText, EscapesControlsAndKeepsTheRest) {
  const struct {
    std::string text;
    std::string shown;
  } cases[] = {
      {"plain \xc3\xa9t\xc3\xa9", "plain \xc3\xa9t\xc3\xa9"},
      {"a\nb", "a\\nb"},
      {"\x1b[31m", "\\x1b[31m"},
      {std::string("\0\t\x1f\x7f", 4), "\\x00\\x09\\x1f\\x7f"},
      {"back\\slash", "back\\\\slash"},
      {"\xc2\x80 \xc2\x9f \xc2\xa0", "\\xc2\\x80 \\xc2\\x9f \xc2\xa0"},
      {"\xc2", "\xc2"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(vyr_package::escape_for_terminal(c.text), c.shown) << c.text;
}

}  // namespace
