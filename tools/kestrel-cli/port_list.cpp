#include "tools/kestrel-cli/port_list.h"

#include <filesystem>
#include <iostream>

#include "platform/ports.h"
#include "tools/kestrel-cli/open_failure_text.h"
#include "tools/kestrel-cli/verdict.h"

namespace kestrel_cli {

int RunPorts() {
  const std::string dir = platform::PortMapDirectory();
  const std::vector<platform::KnownPort> ports = platform::ListKnownPorts();
  for (const platform::KnownPort& port : ports) {
    std::cout << port.name << " -> " << port.device;
    if (!port.present) std::cout << "  (not there: unplugged?)";
    std::cout << "\n";
  }
  if (dir.empty()) {
    // The system names its ports itself: nothing to map, only to plug in.
    if (ports.empty()) {
      Note("no serial ports: the system knows none (is the scanner plugged in?)");
    } else {
      Note(std::to_string(ports.size()) + (ports.size() == 1 ? " serial port" : " serial ports") +
           " known to the system");
    }
    return kExitSuccess;
  }
  std::error_code error;
  if (!std::filesystem::is_directory(dir, error)) {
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
