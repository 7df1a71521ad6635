// The simulated scanner's place in a system tree of its own: what the kernel (sysfs, the
// device node) and udev (the stable name) make for a USB serial device, pointed at the
// pseudo-terminal that stands in for the device.
#pragma once

#include <filesystem>
#include <string>

#include "tools/kestrel-sim/plug_options.h"

namespace kestrel_sim {

class UsbPlug {
public:
  explicit UsbPlug(const PlugOptions& options) : m_options(options) {}
  ~UsbPlug() { Unplug(); }
  UsbPlug(const UsbPlug&) = delete;
  UsbPlug& operator=(const UsbPlug&) = delete;

  // Plugs in as the first free ttyACMn from n = `firstNumber` on, leading to `ptyPath`: sysfs
  // first, the device node last, as a watcher of dev/ expects. The device node's path; empty
  // (with the reason in `error`) when the tree cannot be written.
  std::string Plug(const std::string& ptyPath, int firstNumber, std::string* error);
  // Takes it all away again, the device node first. Nothing when not plugged in.
  void Unplug();

  const std::string& DevicePath() const { return m_devicePath; }
  int Number() const { return m_number; }

private:
  const PlugOptions& m_options;
  std::filesystem::path m_classEntry, m_usbDevice, m_node, m_byId;
  std::string m_devicePath;
  int m_number = -1;
};

}  // namespace kestrel_sim
