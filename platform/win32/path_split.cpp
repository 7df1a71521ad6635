// The path splitter on Windows, as the C run-time's _splitpath splits: an optional drive
// ("C:"), then '/' and '\\' both separate folders. The text is in the system code page, so
// the second byte of a double-byte character (which may be 0x5C, the byte of '\\') is part
// of that character and never a separator.
#include "platform/win32/win32_api.h"

namespace platform {

SplitPathResult SplitPath(const std::string& path) {
  SplitPathResult result;
  std::size_t start = 0;
  if (path.size() >= 2 && path[1] == ':') {
    result.drive = path.substr(0, 2);
    start = 2;
  }

  std::size_t nameStart = start;            // just after the last separator
  std::size_t dot = std::string::npos;      // the last dot of the last part
  for (std::size_t i = start; i < path.size();) {
    const char c = path[i];
    if (c == '/' || c == '\\') {
      nameStart = i + 1;
      dot = std::string::npos;
    } else if (c == '.') {
      dot = i;
    }
    i += ::IsDBCSLeadByteEx(CP_ACP, static_cast<::BYTE>(c)) && i + 1 < path.size() ? 2 : 1;
  }

  result.dir = path.substr(start, nameStart - start);
  if (dot == std::string::npos) {
    result.fname = path.substr(nameStart);
  } else {
    result.fname = path.substr(nameStart, dot - nameStart);
    result.ext = path.substr(dot);
  }
  return result;
}

}  // namespace platform
