// Outside text as kestrel-cli prints it: every byte shown, nothing that starts a line, moves
// the cursor, speaks to the terminal or turns the text around.
#include "tools/kestrel-cli/printable.h"

#include <gtest/gtest.h>

#include "platform/text.h"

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
      {"\xc2\x9b" "31m", "\\u009b31m"},                        // C1 control: a terminal command
      {"abc\xe2\x80\xae" "fed", "abc\\u202e" "fed"},            // right-to-left override
      {"\xe2\x80\xa8", "\\u2028"},                             // line separator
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

// The program's wide text (a scanner's reply) follows the same rule: the same text shows the
// same way, and a byte that was no text shows as that byte.
TEST(Printable, WideTextIsShownByTheSameRule) {
  const struct {
    std::wstring text;
    std::string printed;
  } cases[] = {
      // What prints as itself goes out in the system's 8-bit form (UTF-8 but on Windows).
      {L"1.00 \u00e9\u65e5", platform::WideToCodePage(L"1.00 \u00e9\u65e5")},
      {L"\x1b[2J\r\n\\", "\\x1b[2J\\r\\n\\\\"},
      {L"\u009b31m \u202e", "\\u009b31m \\u202e"},
      {std::wstring(L"a") + wchar_t(0xDCFF) + L"b", "a\\xffb"},  // a byte of a name that is no UTF-8
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Printable(c.text), c.printed) << c.printed;
  }
  EXPECT_EQ(Printable(std::wstring(L"\x1b]0;title\x07")), Printable(std::string("\x1b]0;title\x07")));
}

TEST(Printable, WidthsAreCountedInTerminalColumns) {
  const struct {
    std::string text;
    std::size_t columns;
  } cases[] = {
      {"COM4", 4},
      {"Caf\xc3\xa9", 4},                     // one column for a two-byte character
      {"e\xcc\x81", 1},                        // e and a combining acute accent
      {"\xe6\x97\xa5\xe6\x9c\xac", 4},          // two CJK characters, two columns each
      {"\xf0\x9f\x93\xa0", 2},                  // an emoji
      {"\xef\xbc\xa1", 2},                      // a full-width letter
      {Printable("\t\x1b"), 6},                // what is printed: the escapes themselves
  };
  for (const auto& c : cases) {
    EXPECT_EQ(TerminalWidth(c.text), c.columns) << c.text;
  }
  // Cut by columns, never inside a character: the wide one that does not fit stays out.
  EXPECT_EQ(FitColumns("ab\xe6\x97\xa5\xe6\x9c\xac", 5), "ab\xe6\x97\xa5");
  EXPECT_EQ(FitColumns("ab\xe6\x97\xa5\xe6\x9c\xac", 6), "ab\xe6\x97\xa5\xe6\x9c\xac");
  EXPECT_EQ(FitColumns("abc", 0), "");
}

TEST(Printable, QuotedTextShowsWhereItEnds) {
  EXPECT_EQ(Quoted("ZR3 \"Pro\"\n"), "\"ZR3 \\\"Pro\\\"\\n\"");
  EXPECT_EQ(Quoted(""), "\"\"");
}

}  // namespace
}  // namespace kestrel_cli
