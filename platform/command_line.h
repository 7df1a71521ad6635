// A Windows command line: the one string a program started by CreateProcessW gets, which its
// C run-time splits into arguments again. Written here so that it splits back into exactly
// the arguments given, whatever they hold (blanks, quotes, backslashes, nothing at all).
// Plain text work, built on every system, so that its rules are tested everywhere.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace platform {

// One argument as the command line holds it: as it is when it has no blank or quote and is
// not empty; otherwise in quotes, with a quote inside written \" and the backslashes right
// before a quote (or before the closing quote) doubled, since only there a backslash escapes.
std::wstring QuotedArgument(const std::wstring& argument);

// The program and its arguments as one command line. The program's file comes first, in
// quotes when needed; it is split by other rules (up to the next blank, or the closing quote,
// with no escapes), so it may hold no quote: nothing when it does, or when it is empty.
std::optional<std::wstring> CommandLine(const std::vector<std::wstring>& argv);

}  // namespace platform
