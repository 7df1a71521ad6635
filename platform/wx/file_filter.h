// The file dialog's filter in wx's form (internal; no wx here, so it is tested on its own).
#pragma once

#include <string>

namespace platform::wxbackend {

// Turns the program's filter ("Name|*.ext|Name|*.*||") into wx's wildcard for GTK: the
// closing "||" goes (it would make an empty last entry), every letter of a pattern matches
// either case ("*.SY3" becomes "*.[sS][yY]3", as names match on Windows), and "*.*" matches
// every file, also one without a dot. A name without its pattern is left out.
std::wstring WildcardForGtk(const std::wstring& filter);

}  // namespace platform::wxbackend
