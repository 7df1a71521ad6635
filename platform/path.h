// The C library's path splitter: a path in 8-bit text taken apart into drive, folder,
// file name and extension (the extension with its leading dot).
#pragma once

#include <string>

namespace platform {

struct SplitPathResult {
  std::string drive;  // "C:" on Windows; always empty elsewhere
  std::string dir;    // the folder, with its trailing separator
  std::string fname;  // the name without the extension
  std::string ext;    // from the last dot of the last part on, dot included
};

// Splits like _splitpath: the last part of the path is the file name; the extension starts
// at its last dot. The separators are those of the system: '/' and '\\' on Windows, '/'
// elsewhere (a backslash is an ordinary character of a file name there).
SplitPathResult SplitPath(const std::string& path);

}  // namespace platform
