// The scanner's end of the cable. The simulator talks through the project's own port object
// (CSerialComm), just as the program does, so the simulator exercises the same code. The
// port object opens ports by name through CreateFileW; in the simulator process one private
// name opens the pseudo-terminal's master, and no other name opens anything.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "platform/comm.h"
#include "tools/kestrel-sim/faulty_line.h"

namespace kestrel_sim {

// The name the simulator's own port object opens. It reads as a port number to the port
// object, and it is no name of the port directory.
inline const std::wstring kScannerSideName = L"COM1-scanner-side";

class Cable;

// How the scanner's end of the line behaves, from the cable up.
struct ScannerSideLine {
  Cable* cable = nullptr;          // may be pulled out (none: the line stays)
  std::uint32_t paceBaud = 0;      // 0: unpaced
  FaultSettings faults;            // none when faults.perMillion is 0
  std::function<bool()> faultsActive;
  std::function<bool()> stopRequested;
};

// The scanner's end of a line, `end`, through the cable, paced at `paceBaud` bit/s when that
// is not 0, with the faults, and reading as a cancelling sender once `stopRequested` (when
// given) says so.
std::unique_ptr<platform::CommDevice> MakeScannerSide(std::unique_ptr<platform::CommDevice> end,
                                                      const ScannerSideLine& setup);

// Makes kScannerSideName open `master` (which must outlive every port opened on it): through
// the cable, paced at `paceBaud` bit/s when that is not 0, with the faults, and reading as a
// cancelling sender once `stopRequested` says so. Closing such a port leaves the master open.
void InstallScannerSide(platform::CommDevice& master, ScannerSideLine line);

// Puts the native opener back.
void RemoveScannerSide();

}  // namespace kestrel_sim
