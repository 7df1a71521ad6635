// The Windows command line a child is started with: each argument quoted so that the child's
// C run-time splits it back exactly.
#include "platform/command_line.h"

#include <gtest/gtest.h>

#include "tests/unit/platform/command_line_cases.h"

namespace platform_test {
namespace {

using platform::CommandLine;
using platform::QuotedArgument;

TEST(CommandLineTest, EachArgumentIsQuotedOnlyAsMuchAsItNeeds) {
  for (const QuotingCase& c : kQuotingCases) {
    SCOPED_TRACE(testing::PrintToString(std::wstring(c.argument)));
    EXPECT_EQ(QuotedArgument(c.argument), c.quoted);
  }
}

TEST(CommandLineTest, TheProgramComesFirstAndTakesNoEscapes) {
  // The program's file is split up to the closing quote, with no escapes: a folder ending in
  // a backslash stays as it is.
  EXPECT_EQ(CommandLine({L"C:\\Program Files\\Kestrel\\kestrel-cli.exe", L"update", L"--", L"C:\\fw dir\\a.SY3"}),
            L"\"C:\\Program Files\\Kestrel\\kestrel-cli.exe\" update -- \"C:\\fw dir\\a.SY3\"");
  EXPECT_EQ(CommandLine({L"kestrel-cli.exe", L""}), L"kestrel-cli.exe \"\"");
  // Nothing to start, or a file name no system allows: no command line at all.
  EXPECT_EQ(CommandLine({}), std::nullopt);
  EXPECT_EQ(CommandLine({L""}), std::nullopt);
  EXPECT_EQ(CommandLine({L"a\"b.exe"}), std::nullopt);
}

}  // namespace
}  // namespace platform_test
