#include "platform/command_line.h"

namespace platform {

std::wstring QuotedArgument(const std::wstring& argument) {
  if (!argument.empty() && argument.find_first_of(L" \t\n\v\"") == std::wstring::npos) return argument;
  std::wstring quoted = L"\"";
  std::size_t backslashes = 0;
  for (const wchar_t c : argument) {
    if (c == L'\\') {
      ++backslashes;
      continue;
    }
    // Backslashes are themselves except right before a quote: there each is written twice,
    // and the quote once more escaped.
    if (c == L'"') {
      quoted.append(backslashes * 2 + 1, L'\\');
    } else {
      quoted.append(backslashes, L'\\');
    }
    quoted += c;
    backslashes = 0;
  }
  // Before the closing quote, backslashes are doubled so that it stays a closing quote.
  quoted.append(backslashes * 2, L'\\');
  quoted += L'"';
  return quoted;
}

std::optional<std::wstring> CommandLine(const std::vector<std::wstring>& argv) {
  if (argv.empty() || argv.front().empty() || argv.front().find(L'"') != std::wstring::npos) return std::nullopt;
  const std::wstring& program = argv.front();
  std::wstring line = program.find_first_of(L" \t") == std::wstring::npos ? program : L"\"" + program + L"\"";
  for (std::size_t i = 1; i < argv.size(); ++i) line += L" " + QuotedArgument(argv[i]);
  return line;
}

}  // namespace platform
