// The ports on POSIX systems: the names mapped in the port directory.
#include "platform/ports.h"

#include <filesystem>
#include <system_error>

#include "platform/posix/port_directory.h"

namespace platform {
namespace {

// Whether a link's device is there now; a relative target counts from the directory.
bool TargetPresent(const std::string& dir, const std::string& target) {
  std::filesystem::path path(target);
  if (path.is_relative()) path = std::filesystem::path(dir) / path;
  std::error_code error;
  return std::filesystem::exists(path, error);
}

}  // namespace

std::string PortMapDirectory() { return PortDirectory(); }

std::vector<KnownPort> ListKnownPorts() {
  const std::string dir = PortDirectory();
  std::vector<KnownPort> ports;
  for (const MappedPort& mapped : ListMappedPorts()) {
    ports.push_back({mapped.name, mapped.target, TargetPresent(dir, mapped.target)});
  }
  return ports;
}

}  // namespace platform
