// The names COMn that lead somewhere now, without asking the device manager (which costs
// several times as much): what a watch for ports that come and go can afford to ask often.
#pragma once

#include <vector>

#include "platform/system_ports.h"

namespace platform {

// The DOS device names of COM ports (and, under Wine, the prefix's COM links), each with what
// it leads to. Names of other devices may be among them (PortsFromSystemAnswers leaves them out).
std::vector<DosDevice> ComPortNames();

}  // namespace platform
