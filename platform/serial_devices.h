// The serial devices the system has, as a person picks one: the device path, what the device
// says it is (USB vendor and product, maker, product name, serial number) and the stable name
// that survives re-plugging. Where the system names its ports itself (Windows) the devices are
// its COM ports: the path is the port name ("COM4"), with the USB ids and serial number the
// device manager knows; there is no stable name or device number.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace platform {

struct SerialDevice {
  std::string path;           // the device node, e.g. "/dev/ttyACM0" (Windows: the port name, "COM4")
  std::string stablePath;     // e.g. "/dev/serial/by-id/usb-Maker_ZR3_0001-if00"; empty when none
  std::string vendorId;       // USB vendor and product ids ("1a86", "55d4"); empty when not USB
  std::string productId;
  std::string manufacturer;   // the USB strings, as the device reports them (any bytes)
  std::string product;
  std::string serialNumber;
  std::uint64_t deviceNumber = 0;  // which device node this is (its major and minor number)
};

// Every serial device the system has now, ordered by path.
std::vector<SerialDevice> ListSerialDevices();

enum class DeviceCheck {
  Serial,     // a serial device (or a pseudo-terminal standing in for one)
  Missing,    // nothing at that path
  NotSerial,  // something else: a file, a folder, another kind of device
  Other,      // the path could not be looked at (detail says why)
};

struct DeviceCheckResult {
  DeviceCheck check = DeviceCheck::Other;
  // For Serial: what a port's link should lead to: the device itself, never a link of the
  // user's that may be pointed elsewhere later. Its stable name when it has one, else the
  // system's name for it, else (a pseudo-terminal) its path with every link resolved.
  std::string linkTarget;
  std::string detail;  // for NotSerial and Other: what the path is, or what went wrong
                       // (a console or a person's terminal is named as such)
  std::uint64_t deviceNumber = 0;
};

// Whether `path` names a serial device that a port name can be mapped to.
DeviceCheckResult CheckSerialDevice(const std::string& path);

// Whether the character device `deviceNumber` is a serial device (a port is opened only when
// it is): never a console, /dev/tty or this process's own terminal. No linkTarget for a
// pseudo-terminal, which has no name of the system's own.
DeviceCheckResult CheckCharacterDevice(std::uint64_t deviceNumber);

}  // namespace platform
