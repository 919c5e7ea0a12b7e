// Escaping texts for a terminal: controls and backslashes escaped, everything else kept; cutting
// them between characters.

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
      // Separators start a line, bidirectional formatting reorders what follows: both escaped;
      // their neighbours in the same blocks are ordinary text.
      {"a\xe2\x80\xa8"
       "b\xe2\x80\xa9",
       "a\\xe2\\x80\\xa8b\\xe2\\x80\\xa9"},
      {"\xe2\x80\xaegnp.exe", "\\xe2\\x80\\xaegnp.exe"},
      {"\xe2\x81\xa6\xe2\x81\xa9\xe2\x80\x8e\xd8\x9c",
       "\\xe2\\x81\\xa6\\xe2\\x81\\xa9\\xe2\\x80\\x8e\\xd8\\x9c"},
      {"\xe2\x80\x94 \xe2\x80\xaf \xe2\x81\xa5 \xe2\x80",
       "\xe2\x80\x94 \xe2\x80\xaf \xe2\x81\xa5 \xe2\x80"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(vyr_package::escape_for_terminal(c.text), c.shown) << c.text;
}

// One rule for every text from a file shown to a person: escaped, and cut to a bound.
TEST(TerminalText, ShownTextsAreEscapedAndCut) {
  EXPECT_EQ(vyr_package::shown_text("conv\x1b[2J"), "conv\\x1b[2J");
  const std::string limit(vyr_package::kShownTextBytes, 'n');
  EXPECT_EQ(vyr_package::shown_text(limit), limit);
  EXPECT_EQ(vyr_package::shown_text(std::string(1 << 20, 'n')), limit + "\u2026");
  // The cut falls before a character it would split: "€" is three bytes.
  const std::string euros = std::string(vyr_package::kShownTextBytes - 1, 'e') + "\xe2\x82\xac";
  EXPECT_EQ(vyr_package::shown_text(euros + "x"), euros.substr(0, euros.size() - 3) + "\u2026");
}

// Data for a terminal keeps its layout (line feeds, carriage returns, tabs, backslashes) and
// loses its controls, also when a control arrives in two pieces.
TEST(TerminalText, DataKeepsItsLayoutAndLosesItsControls) {
  const std::string data = "a\\b\tc\r\n\x1b[2J \xe2\x80\xae\xc3\xa9\n";
  const std::string expected = "a\\b\tc\r\n\\x1b[2J \\xe2\\x80\\xae\xc3\xa9\n";
  for (std::size_t split = 0; split <= data.size(); ++split) {
    std::string out;
    std::string rest(data.substr(0, split));
    rest.erase(0, vyr_package::escape_controls(rest, out, true));
    rest += data.substr(split);
    EXPECT_EQ(vyr_package::escape_controls(rest, out, false), rest.size());
    EXPECT_EQ(out, expected) << "split at " << split;
  }
}

// "é" is two bytes and "€" three: a cut inside either moves back to its start.
TEST(TerminalText, PrefixesEndBetweenCharacters) {
  const struct {
    std::string text;
    std::size_t max_bytes;
    std::size_t length;
  } cases[] = {
      {"abc", 10, 3},         {"abc", 3, 3},          {"abc", 0, 0},
      {"a\xc3\xa9z", 2, 1},   {"a\xc3\xa9z", 3, 3},   {"\xe2\x82\xac\xe2\x82\xac", 5, 3},
      {"\xe2\x82\xac", 1, 0}, {"\x80\x80\x80", 2, 0},
  };
  for (const auto& c : cases)
    EXPECT_EQ(vyr_package::utf8_prefix_length(c.text, c.max_bytes), c.length)
        << c.text << " at " << c.max_bytes;
}

}  // namespace
