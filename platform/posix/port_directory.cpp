#include "platform/posix/port_directory.h"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>

#include "platform/text.h"

namespace platform {
namespace {

// The Win32 device namespace prefix that port names from COM10 on need: "\\.\".
constexpr std::wstring_view kDevicePrefix = L"\\\\.\\";

std::string EnvironmentValue(const char* name) {
  const char* value = std::getenv(name);
  return value ? std::string(value) : std::string();
}

std::string HomeDirectory() {
  std::string home = EnvironmentValue("HOME");
  if (!home.empty()) return home;
  if (const passwd* pw = getpwuid(getuid()); pw && pw->pw_dir) return pw->pw_dir;
  return "/";
}

// The target of the symbolic link at `path`, or nothing when it is no link.
std::optional<std::string> LinkTarget(const std::string& path) {
  std::string buffer(256, '\0');
  for (;;) {
    const ssize_t n = readlink(path.c_str(), buffer.data(), buffer.size());
    if (n < 0) return std::nullopt;
    if (static_cast<std::size_t>(n) < buffer.size()) {
      buffer.resize(static_cast<std::size_t>(n));
      return buffer;
    }
    buffer.resize(buffer.size() * 2);
  }
}

}  // namespace

std::string PortDirectory() {
  std::string dir = EnvironmentValue("KESTREL_PORT_DIR");
  if (!dir.empty()) return dir;
  std::string config = EnvironmentValue("XDG_CONFIG_HOME");
  // A relative XDG_CONFIG_HOME is to be ignored: it would depend on the working directory.
  if (config.empty() || config.front() != '/') config = HomeDirectory() + "/.config";
  return config + "/kestrel/ports";
}

bool IsPortFileName(std::string_view name) {
  constexpr std::string_view kSeparatorsAndNul("/\\\0", 3);
  constexpr auto npos = std::string_view::npos;
  return !name.empty() && name != "." && name.find("..") == npos &&
         name.find_first_of(kSeparatorsAndNul) == npos;
}

std::optional<std::string> PortFileName(const std::wstring& portName) {
  std::wstring_view name = portName;
  if (name.starts_with(kDevicePrefix)) name.remove_prefix(kDevicePrefix.size());
  const std::wstring wide(name);
  std::string fileName = WideToCodePage(wide);
  // A character that has no 8-bit form comes out as '?': that would be another name.
  if (CodePageToWide(fileName) != wide) return std::nullopt;
  if (!IsPortFileName(fileName)) return std::nullopt;
  return fileName;
}

std::string PortEntryTarget(const std::string& dir, const std::string& fileName) {
  const std::string path = dir + "/" + fileName;
  return LinkTarget(path).value_or(path);
}

}  // namespace platform
