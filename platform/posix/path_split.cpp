// The path splitter on POSIX: '/' is the only separator and there are no drive letters.
#include "platform/path.h"

namespace platform {

SplitPathResult SplitPath(const std::string& path) {
  SplitPathResult result;
  const std::size_t slash = path.find_last_of('/');
  const std::size_t nameStart = slash == std::string::npos ? 0 : slash + 1;
  result.dir = path.substr(0, nameStart);
  const std::string name = path.substr(nameStart);
  const std::size_t dot = name.find_last_of('.');
  if (dot == std::string::npos) {
    result.fname = name;
  } else {
    result.fname = name.substr(0, dot);
    result.ext = name.substr(dot);
  }
  return result;
}

}  // namespace platform
