// "ports": the ports a person can name and the devices behind them. On Linux: what the port
// directory holds (the mapped ports, and what is there that is no port), then the serial
// devices the system has, each with the port it is mapped to. On Windows: the system's own
// COM ports, each with what the system knows of the device behind it.
#pragma once

#include <string>

#include "platform/ports.h"

namespace kestrel_cli {

int RunPorts();

// One of the system's own ports (Windows) as `ports` prints it, without the line end: its
// name, then the device manager's friendly name, USB ids and serial number, or the hardware
// id of a port that is no USB device; a port the device manager does not know shows the
// device its DOS name leads to.
std::string SystemPortLine(const platform::KnownPort& port);

}  // namespace kestrel_cli
