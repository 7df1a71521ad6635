// Conversion between the program's wide text and the 8-bit text of the serial line and of
// file names ("the system code page"). All words the program sends are ASCII, which every
// code page keeps as it is.
//
// On Windows the code page is the system's ANSI code page. Elsewhere it is UTF-8, the
// encoding of file names and terminals there, so that nothing is lost in a round trip.
#pragma once

#include <string>

namespace platform {

// Wide text to 8-bit text. A character the code page cannot hold becomes '?'.
std::string WideToCodePage(const std::wstring& text);

// 8-bit text to wide text. A byte sequence that is not valid text becomes U+FFFD.
std::wstring CodePageToWide(const std::string& text);

}  // namespace platform
