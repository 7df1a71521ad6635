// "ports": the ports a person can name and the devices behind them. On Linux: what the port
// directory holds (the mapped ports, and what is there that is no port), then the serial
// devices the system has, each with the port it is mapped to. On Windows: the system's own
// COM ports.
#pragma once

namespace kestrel_cli {

int RunPorts();

}  // namespace kestrel_cli
