// The serial devices on Windows are the COM ports the system lists (the device manager's and
// the DOS device names'), each under its port name, which is what a port is opened by here.
// So the station sees the same kind of list on every system.
#include <cctype>

#include "platform/ports.h"
#include "platform/serial_devices.h"

namespace platform {
namespace {

// USB ids as Linux writes them (sysfs: lower-case hex), so that a device list reads the same.
std::string LowerCase(std::string text) {
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

}  // namespace

std::vector<SerialDevice> ListSerialDevices() {
  std::vector<SerialDevice> devices;
  for (const KnownPort& port : ListKnownPorts()) {
    if (!port.present) continue;
    SerialDevice device;
    device.path = port.name;
    device.vendorId = LowerCase(port.vendorId);
    device.productId = LowerCase(port.productId);
    device.product = port.friendlyName;
    device.serialNumber = port.serialNumber;
    devices.push_back(std::move(device));
  }
  return devices;
}

}  // namespace platform
