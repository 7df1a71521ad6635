// Paths on Windows are wide text already: nothing to convert.
#include "platform/path.h"

namespace platform {

std::filesystem::path WideToPath(const std::wstring& name) { return std::filesystem::path(name); }

std::wstring PathToWide(const std::filesystem::path& path) { return path.native(); }

}  // namespace platform
