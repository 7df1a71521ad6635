// --port with a device path (--port /dev/ttyACM0): the program knows only port names, so each
// device named by its path gets a port name of its own for this run, in a port directory of
// the run's own that goes when the run ends. Ports named COMn keep their mappings there.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/port_map.h"

namespace kestrel_cli {

// Two --port values that lead to the same device (COM4 and the device it is mapped to, or two
// paths of one device): what to say, in one line; nothing when every port is a device of its
// own (or leads nowhere yet, which its run will say). Two runs on one device would only fight
// over it, and the one that loses would report a failure for a scanner that was updated.
std::optional<std::string> SameDeviceTwice(const std::vector<std::string>& ports);

class DevicePorts {
public:
  // Replaces each device path among `ports` by the port name it gets for this run (COM4
  // first, as the main dialog selects it at start, then the next free name), and makes those
  // names the ones the program opens until this object goes. Nothing changes when no port
  // is a device path. Returns what went wrong, in one line, when a device cannot be used.
  std::optional<std::string> MapForRun(std::vector<std::string>& ports);

private:
  std::unique_ptr<platform::PrivatePortDirectory> directory_;
};

}  // namespace kestrel_cli
