// Paths on POSIX are bytes: the standard library's path takes them as they are, and the
// wide form is made by the file-name conversion, never by the C library's locale.
#include "platform/path.h"

namespace platform {

std::filesystem::path WideToPath(const std::wstring& name) { return std::filesystem::path(WideToFileName(name)); }

std::wstring PathToWide(const std::filesystem::path& path) { return FileNameToWide(path.native()); }

}  // namespace platform
