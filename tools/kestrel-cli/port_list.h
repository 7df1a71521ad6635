// "ports": the port names mapped in the port directory and the devices they lead to.
#pragma once

namespace kestrel_cli {

int RunPorts();

}  // namespace kestrel_cli
