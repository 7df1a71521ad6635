// Text from outside (file names, link targets, what a scanner or a USB device says about
// itself, the command line) as it is printed: the one rule for all of it. One line that shows
// every byte and cannot move the cursor, start another line or speak to the terminal; and how
// many columns such a line takes on a terminal.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace kestrel_cli {

// `text` (bytes, mostly UTF-8) with its backslashes doubled and everything that would not
// print as itself escaped: \n, \r, \t; \xHH for the other C0 controls, DEL and each byte
// that is no part of UTF-8; \uHHHH for the Unicode controls that a terminal obeys or that
// reorder or break a line (C1, U+2028, U+2029, the direction marks and overrides).
std::string Printable(std::string_view text);

// The same for the program's wide text (a scanner's reply): the same escapes, and a byte
// that was no text (carried as U+DC80 to U+DCFF) as \xHH, exactly as Printable of the bytes
// would show it. The rest in the system's 8-bit form.
std::string Printable(const std::wstring& text);

// Printable `text` between double quotes, a quote inside it escaped: for names whose ends
// must show.
std::string Quoted(std::string_view text);

// The columns that printable UTF-8 text takes on a terminal: 2 for a wide character (CJK,
// most emoji), 0 for a combining mark, 1 for the rest.
std::size_t TerminalWidth(std::string_view text);

// The longest start of printable `text` that takes at most `columns` columns, never cut
// inside a character.
std::string FitColumns(std::string_view text, std::size_t columns);

}  // namespace kestrel_cli
