// --port with a device path (--port /dev/ttyACM0): the program knows only port names, so each
// device named by its path gets a port name of its own for this run, in a port directory of
// the run's own that goes when the run ends. Ports named COMn keep their mappings there.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/port_map.h"
#include "platform/stop_request.h"

namespace kestrel_cli {

class DevicePorts {
public:
  // Replaces each device path among `ports` by the port name it gets for this run (COM4
  // first, as the main dialog selects it at start, then the next free name), and makes those
  // names the ones the program opens until this object goes. Nothing changes when no port
  // is a device path. Returns what went wrong, in one line, when a device cannot be used.
  std::optional<std::string> MapForRun(std::vector<std::string>& ports);

private:
  // The directory itself first, then each link put in it: a stop that ends the process at
  // once removes them newest first, the directory last.
  void LeaveNothingOnAbruptEnd(const std::string& path);

  std::unique_ptr<platform::PrivatePortDirectory> directory_;
  std::vector<std::unique_ptr<platform::LeftoverOnAbruptEnd>> leftovers_;
};

// On several ports, the run of each port maps its own devices in a port directory of its own.
// They make those inside one folder of this run's, so that this run can take away what a run
// that was killed (kill -9) had no chance to remove.
class PortFoldersOfRuns {
public:
  // Makes the folder when a port is a device path; nothing otherwise.
  explicit PortFoldersOfRuns(const std::vector<std::string>& ports);
  // Removes the port directories the runs left behind (only their links), and the folder.
  ~PortFoldersOfRuns();
  PortFoldersOfRuns(const PortFoldersOfRuns&) = delete;
  PortFoldersOfRuns& operator=(const PortFoldersOfRuns&) = delete;

  // The variables that make a run put its port directory there; none when there is no folder.
  std::vector<std::pair<std::string, std::string>> EnvironmentOfRuns() const;

private:
  std::unique_ptr<platform::PrivatePortDirectory> folder_;
};

}  // namespace kestrel_cli
