#include "tools/kestrel-cli/port_list.h"

#include <filesystem>
#include <iostream>

#include "platform/posix/port_directory.h"
#include "tools/kestrel-cli/open_failure_text.h"
#include "tools/kestrel-cli/verdict.h"

namespace kestrel_cli {
namespace {

namespace fs = std::filesystem;

// Whether a link's device is there now; a relative target counts from the directory.
bool TargetPresent(const std::string& dir, const std::string& target) {
  fs::path path(target);
  if (path.is_relative()) path = fs::path(dir) / path;
  std::error_code error;
  return fs::exists(path, error);
}

}  // namespace

int RunPorts() {
  const std::string dir = platform::PortDirectory();
  const std::vector<platform::MappedPort> ports = platform::ListMappedPorts();
  for (const platform::MappedPort& port : ports) {
    std::cout << port.name << " -> " << port.target;
    if (!TargetPresent(dir, port.target)) std::cout << "  (not there: unplugged?)";
    std::cout << "\n";
  }
  std::error_code error;
  if (!fs::is_directory(dir, error)) {
    Note("no ports: the port directory " + dir + " does not exist; map a port with: mkdir -p " + ShellWord(dir) +
         " && ln -s /dev/ttyACM0 " + ShellWord(dir + "/COM4"));
  } else if (ports.empty()) {
    Note("no ports mapped in " + dir + "; map one with: ln -s /dev/ttyACM0 " + ShellWord(dir + "/COM4"));
  } else {
    Note(std::to_string(ports.size()) + (ports.size() == 1 ? " port" : " ports") + " mapped in " + dir);
  }
  return kExitSuccess;
}

}  // namespace kestrel_cli
