// Windows' COM ports as the system answers for them, and the port list made of those answers.
// The answers are plain records, so that the list is made (and tested) the same on every
// system; platform/win32/ports.cpp asks Windows for them.
#pragma once

#include <string>
#include <vector>

#include "platform/ports.h"

namespace platform {

// One present device of the Ports device class, as the device manager (SetupAPI) gives it.
struct PortsClassDevice {
  std::wstring portName;                  // "PortName" of the device's key: "COM37" (or "LPT1")
  std::wstring friendlyName;              // "USB Serial Device (COM37)"; empty when none
  std::vector<std::wstring> hardwareIds;  // most specific first: "USB\VID_1A86&PID_55D4&REV_0100", ...
  std::wstring instanceId;                // "USB\VID_1A86&PID_55D4\ZR3-0001"
  std::wstring parentInstanceId;          // the parent device's, for a port that is one
                                          // interface of a composite USB device; else empty
};

// One DOS device name and the first device it leads to: "COM1" -> "\Device\Serial0".
struct DosDevice {
  std::wstring name;
  std::wstring target;
};

struct SystemPortAnswers {
  std::vector<PortsClassDevice> portsClass;
  std::vector<DosDevice> dosDevices;
};

// Every COM port in the answers, once, ordered by number (COM2 before COM10): what the device
// manager knows of it, else what its DOS device name leads to. Names that are no COM port
// (LPT1, NUL, ...) are left out.
std::vector<KnownPort> PortsFromSystemAnswers(const SystemPortAnswers& answers);

// The USB vendor and product id in a hardware or instance id ("VID_1A86", "PID_55D4", any
// case; FTDI's bus writes "VID_0403+PID_6001"), upper case. False when it has neither.
bool UsbIdsOf(const std::wstring& id, std::string& vendorId, std::string& productId);

// The USB serial number of a Ports-class device, read from the device instance id, where the
// system keeps it: "USB\VID_1A86&PID_55D4\ZR3-0001"; for one interface of a composite device
// ("...&MI_00\6&1A2B3C&0&0000") the parent's; FTDI's "FTDIBUS\VID_0403+PID_6001+A9A5JQ2XA\0000".
// An instance part with '&' in it is a name the system made up for a device without a serial
// number: empty then.
std::wstring UsbSerialNumberOf(const PortsClassDevice& device);

}  // namespace platform
