// Text from outside (link targets, file names, what a USB device says about itself) as it is
// printed: one line that shows every byte and cannot move the cursor, start another line or
// speak to the terminal.
#pragma once

#include <string>
#include <string_view>

namespace kestrel_cli {

// `text` with its backslashes doubled and every byte that would not print as itself escaped:
// \n, \r, \t, and \xHH for the other control characters, for bytes that are not UTF-8, and
// for the Unicode controls that reorder or break a line.
std::string Printable(std::string_view text);

// Printable `text` between double quotes, a quote inside it escaped: for names whose ends
// must show.
std::string Quoted(std::string_view text);

}  // namespace kestrel_cli
