// The C library's path splitter: a path in 8-bit text taken apart into drive, folder,
// file name and extension (the extension with its leading dot).
#pragma once

#include <filesystem>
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

// File names between the program's wide text and the system's own form. Unlike the text
// conversion of text.h, nothing is lost either way, so every name the system allows can be
// chosen, opened and shown. On POSIX a name is bytes, mostly UTF-8: a byte that is not part
// of UTF-8 travels in the wide text as one of U+DC80 to U+DCFF (characters no text holds:
// halves of a pair on their own) and comes back as that byte. On Windows a name is wide
// already, and its 8-bit form is the system code page's, as for text.
std::wstring FileNameToWide(const std::string& name);
std::string WideToFileName(const std::wstring& name);

// The same for the standard library's paths, which would otherwise convert by the C
// library's locale (and throw for any character the "C" locale lacks).
std::filesystem::path WideToPath(const std::wstring& name);
std::wstring PathToWide(const std::filesystem::path& path);

}  // namespace platform
