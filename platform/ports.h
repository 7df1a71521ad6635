// The serial ports a person can name on this system, for a front end that lists them or
// explains why one would not open.
#pragma once

#include <string>
#include <vector>

namespace platform {

struct KnownPort {
  std::string name;     // the port name, e.g. "COM4"
  std::string device;   // what the name leads to: "/dev/ttyACM0", "\Device\Serial0"; empty when unknown
  bool present = true;  // whether that device is there now (a link can outlive its device)
  // What the system says of the device behind the port, where it knows (Windows' device
  // manager); each empty when it does not. Texts are the system's own (any bytes).
  std::string friendlyName;  // "USB Serial Device (COM37)"
  std::string hardwareId;    // the first hardware id, e.g. "USB\VID_1A86&PID_55D4&REV_0100"
  std::string vendorId;      // USB vendor and product ids, four upper-case hex digits each
  std::string productId;
  std::string serialNumber;  // the USB serial number
};

// Where a person maps port names to devices, on a system that has no port names of its own:
// the port directory on POSIX systems. Empty where the system names its ports itself
// (Windows): there is nothing to map there.
std::string PortMapDirectory();

// The ports known now: the mapped names, or the system's own. Empty when there are none.
std::vector<KnownPort> ListKnownPorts();

}  // namespace platform
