// Outside text as kestrel-cli prints it: every byte shown, nothing that starts a line, moves
// the cursor, speaks to the terminal or turns the text around.
#include "tools/kestrel-cli/printable.h"

#include <gtest/gtest.h>

namespace kestrel_cli {
namespace {

TEST(Printable, ShowsEveryByteThatWouldNotPrintAsItself) {
  const struct {
    std::string text;
    std::string printed;
  } cases[] = {
      {"/dev/serial/by-id/usb-Maker_ZR3_0001-if00", "/dev/serial/by-id/usb-Maker_ZR3_0001-if00"},
      {"Caf\xc3\xa9 \xe6\x97\xa5\xe6\x9c\xac \xf0\x9f\x93\xa0", "Caf\xc3\xa9 \xe6\x97\xa5\xe6\x9c\xac \xf0\x9f\x93\xa0"},
      {"a\nCOM1 -> b", "a\\nCOM1 -> b"},
      {"\r\t", "\\r\\t"},
      {"a\\nb", "a\\\\nb"},                                // a backslash cannot fake an escape
      {std::string("\x1b[2J\x07\0\x7f", 7), "\\x1b[2J\\x07\\x00\\x7f"},
      {"\xc2\x9b" "31m", "\\xc2\\x9b31m"},                  // C1 control: a terminal command
      {"abc\xe2\x80\xae" "fed", "abc\\xe2\\x80\\xae" "fed"},  // right-to-left override
      {"\xe2\x80\xa8", "\\xe2\\x80\\xa8"},                  // line separator
      {"\xff\xfe", "\\xff\\xfe"},                           // no UTF-8
      {"\xc0\xaf", "\\xc0\\xaf"},                           // overlong "/"
      {"\xed\xa0\x80", "\\xed\\xa0\\x80"},                  // a surrogate
      {"end\xe2\x80", "end\\xe2\\x80"},                     // cut short
      {"say \"hi\"", "say \"hi\""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Printable(c.text), c.printed) << c.printed;
  }
}

TEST(Printable, QuotedTextShowsWhereItEnds) {
  EXPECT_EQ(Quoted("ZR3 \"Pro\"\n"), "\"ZR3 \\\"Pro\\\"\\n\"");
  EXPECT_EQ(Quoted(""), "\"\"");
}

}  // namespace
}  // namespace kestrel_cli
