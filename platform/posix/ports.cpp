// The ports on POSIX systems: the names mapped in the port directory.
#include "platform/ports.h"

#include "platform/port_map.h"
#include "platform/posix/port_directory.h"

namespace platform {

std::string PortMapDirectory() { return PortDirectory(); }

std::vector<KnownPort> ListKnownPorts() {
  std::vector<KnownPort> ports;
  for (const PortDirectoryEntry& entry : ListPortDirectory()) {
    if (!entry.isLink) continue;
    KnownPort port;
    port.name = entry.name;
    port.device = entry.target;
    port.present = entry.leads != PortDirectoryEntry::Leads::Missing;
    ports.push_back(port);
  }
  return ports;
}

}  // namespace platform
