// A wait for the system's serial devices to change: one comes, one goes, one's access changes.
// It says only that something changed; what did is found by listing the devices again
// (serial_devices.h), which is the one place that knows what a serial device is.
//
// The wait blocks in the system until then, so a station that waits for scanners for hours
// costs the processor nothing meanwhile (on Windows, next to nothing: the port names are also
// listed again every few seconds, for ports that announce nothing; device_watch_win32.cpp).
#pragma once

#include <memory>
#include <string>

namespace platform {

class DeviceWatch {
public:
  // Starts watching; null (with the reason in `error`) when the system refuses.
  static std::unique_ptr<DeviceWatch> Open(std::string* error);
  virtual ~DeviceWatch() = default;

  // Waits until something changed since the last call, Wake is called, or `timeoutMs` passes
  // (-1: no limit). True when something changed (or may have: the system's own queue ran
  // over); false on a wake or a time-out.
  virtual bool WaitForChange(int timeoutMs) = 0;

  // Ends a WaitForChange under way in another thread (and the next one, when none is).
  virtual void Wake() = 0;
};

// Whether the device node at `path` is there and this user may open it for reading and
// writing. A device's sysfs entry comes before its node, and udev gives the node its group
// only after the kernel has made it: until then, the device is not ready to be opened.
// Windows cannot tell without opening the port: there, every port it lists is ready.
bool DeviceReady(const std::string& path);

}  // namespace platform
