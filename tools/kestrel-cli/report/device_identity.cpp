/*
 * Looks a port name or device path up in up to three system lists, from the most telling answer to
 * the least. Where a device number is known it is matched against the serial devices, which adds
 * the USB ids; otherwise the identity holds just a path or name, or nothing.
 */
#include "tools/kestrel-cli/report/device_identity.h"

#include <cstdint>
#include <optional>
#include <vector>

#include "platform/port_map.h"
#include "platform/ports.h"
#include "platform/serial_devices.h"
#include "tools/kestrel-cli/cli_options.h"

namespace kestrel_cli::report {
namespace {

DeviceIdentity FromSerialDevice(const platform::SerialDevice& device) {
  return {device.path, device.vendorId, device.productId, device.serialNumber};
}

// The system's serial device with that device number: the USB ids come with it.
std::optional<DeviceIdentity> SerialDeviceNumbered(std::uint64_t number) {
  // Compares numbers and not paths, so a device reached under another name can still be matched.
  for (const platform::SerialDevice& device : platform::ListSerialDevices()) {
    if (device.deviceNumber == number) return FromSerialDevice(device);
  }
  return std::nullopt;
}

}  // namespace

DeviceIdentity IdentifyPort(const std::string& port) {
  if (IsDevicePath(port)) {
    const platform::DeviceCheckResult check = platform::CheckSerialDevice(port);
    if (check.check != platform::DeviceCheck::Serial) return {port, {}, {}, {}};
    if (auto found = SerialDeviceNumbered(check.deviceNumber)) return *found;
    return {port, {}, {}, {}};  // a serial device the system does not list (a pseudo-terminal)
  }
  for (const platform::PortDirectoryEntry& entry : platform::ListPortDirectory()) {
    // An entry with the right name that is no link is passed over, and the search goes on to the
    // known ports.
    if (entry.name != port || !entry.isLink) continue;
    if (entry.leads == platform::PortDirectoryEntry::Leads::Device) {
      if (auto found = SerialDeviceNumbered(entry.deviceNumber)) return *found;
    }
    // A matching link settles the answer even when its device is not listed: its target is given
    // without ids, and the known ports are not asked.
    return {entry.target, {}, {}, {}};
  }
  for (const platform::KnownPort& known : platform::ListKnownPorts()) {
    if (known.name == port) return {known.device, {}, {}, {}};
  }
  return {};
}

}  // namespace kestrel_cli::report
