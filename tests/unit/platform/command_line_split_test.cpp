// The quoted command line split again by the system's own rules (CommandLineToArgvW, which
// splits arguments as the C run-time does): every argument comes back exactly.
#include <windows.h>
#include <shellapi.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/command_line.h"
#include "tests/unit/platform/command_line_cases.h"

namespace platform_test {
namespace {

std::vector<std::wstring> SplitBySystem(const std::wstring& line) {
  int count = 0;
  wchar_t** parts = ::CommandLineToArgvW(line.c_str(), &count);
  std::vector<std::wstring> argv;
  if (parts == nullptr) return argv;
  for (int i = 0; i < count; ++i) argv.emplace_back(parts[i]);
  ::LocalFree(parts);
  return argv;
}

TEST(CommandLineSplitTest, TheSystemSplitsTheLineBackIntoTheArguments) {
  std::vector<std::wstring> argv = {L"C:\\Program Files\\Kestrel\\kestrel-cli.exe"};
  for (const QuotingCase& c : kQuotingCases) argv.emplace_back(c.argument);
  const std::optional<std::wstring> line = platform::CommandLine(argv);
  ASSERT_TRUE(line);
  EXPECT_EQ(SplitBySystem(*line), argv);
}

}  // namespace
}  // namespace platform_test
