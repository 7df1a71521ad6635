// Text from outside the program (the scanner's replies) on the console: shown, never obeyed.
#pragma once

#include <string>

namespace kestrel_cli {

// `text` in the terminal's 8-bit form with every character that would act on the terminal
// rather than show (control characters, escape sequences, line and paragraph separators,
// direction overrides) written as a visible escape: \x1b, \x0d, \u202e. A backslash is
// doubled, so that an escape always means the character it names.
std::string EscapedForConsole(const std::wstring& text);

}  // namespace kestrel_cli
